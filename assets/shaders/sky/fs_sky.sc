$input v_ray

// The world round the field: seen along the pixel's ray from the camera, a sky dome graded from a pale
// horizon to a deeper zenith with the sun where the terrain's light comes from, and below the horizon
// the ground continued flat at the field's lowest height, in the terrain's grass with its hills' drier
// patches, fading into the horizon's haze with distance. The colours keep a clear hue everywhere, so
// that no grey of the meshes is mistaken for them.
#include <bgfx_shader.sh>

// x: the ground's height; y: where the haze starts, in units from the camera; z: the haze's depth.
uniform vec4 u_skyParams;

void main()
{
    vec3 eye = vec3(u_invView[3][0], u_invView[3][1], u_invView[3][2]);
    vec3 ray = normalize(v_ray);
    // The terrain's own light (fs_terrain).
    vec3 sun = normalize(vec3(-0.6, 0.55, 0.45));

    vec3 horizon = vec3(0.60, 0.78, 0.88);
    vec3 zenith = vec3(0.35, 0.55, 0.67);
    float up = clamp(ray.y, 0.0, 1.0);
    vec3 sky = mix(horizon, zenith, sqrt(up));
    float towardSun = max(dot(ray, sun), 0.0);
    sky += vec3(0.25, 0.22, 0.15) * pow(towardSun, 12.0);
    sky = mix(sky, vec3(1.0, 0.97, 0.88), smoothstep(0.9993, 0.9997, towardSun));

    float below = eye.y - u_skyParams.x;
    if (ray.y < -0.0001 && below > 0.0)
    {
        float distance = below / -ray.y;
        vec3 point = eye + ray * distance;
        // Broad patches of drier ground among the grass, as on the field's hills.
        float patches = 0.5 + 0.5 * sin(point.x * 0.045) * sin(point.z * 0.038);
        vec3 grass = vec3(0.12, 0.42, 0.08);
        vec3 drier = vec3(0.18, 0.44, 0.08);
        // Lit as the field's flat ground is.
        vec3 ground = mix(grass, drier, patches) * (0.3 + 0.8 * max(sun.y, 0.0));
        float haze = 1.0 - exp(-max(distance - u_skyParams.y, 0.0) / u_skyParams.z);
        gl_FragColor = vec4(mix(ground, horizon, haze), 1.0);
    }
    else
    {
        gl_FragColor = vec4(sky, 1.0);
    }
}
