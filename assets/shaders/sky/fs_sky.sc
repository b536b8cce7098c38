$input v_ray

// The world round the field: seen along the pixel's ray from the camera, a sky dome graded from a pale
// horizon to a deeper zenith with the sun where the terrain's light comes from, and below the horizon
// the ground continued flat at the field's lowest height, in the terrain's grass with its hills' drier
// patches, fading into the horizon's haze with distance. The colours keep a clear hue everywhere, so
// that no grey of the meshes is mistaken for them. This program decides per pixel; the rows wholly
// above or below the horizon are drawn by fs_sky_above and fs_sky_ground, each with its colour alone.
#include <bgfx_shader.sh>
#include <sky.sh>

// x: the ground's height; y: where the haze starts, in units from the camera; z: the haze's depth.
uniform vec4 u_skyParams;

void main()
{
    vec3 eye = vec3(u_invView[3][0], u_invView[3][1], u_invView[3][2]);
    vec3 ray = normalize(v_ray);
    vec3 sky = skyColour(ray);
    float below = eye.y - u_skyParams.x;
    if (ray.y < -0.0001 && below > 0.0)
    {
        gl_FragColor = vec4(groundColour(eye, ray, below, u_skyParams.y, u_skyParams.z), 1.0);
    }
    else
    {
        gl_FragColor = vec4(sky, 1.0);
    }
}
