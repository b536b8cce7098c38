// The colours of the world round the field, shared by the sky's programs: the sky dome along a ray
// above the horizon, and the ground continued flat below it (see fs_sky.sc).

// The terrain's own light (fs_terrain).
#define SKY_SUN normalize(vec3(-0.6, 0.55, 0.45))
#define SKY_HORIZON vec3(0.60, 0.78, 0.88)

// The sky along the unit ray `ray`: graded from a pale horizon to a deeper zenith, with the sun.
vec3 skyColour(vec3 ray)
{
    vec3 sun = SKY_SUN;
    vec3 horizon = SKY_HORIZON;
    vec3 zenith = vec3(0.35, 0.55, 0.67);
    float up = clamp(ray.y, 0.0, 1.0);
    vec3 sky = mix(horizon, zenith, sqrt(up));
    float towardSun = max(dot(ray, sun), 0.0);
    sky += vec3(0.25, 0.22, 0.15) * pow(towardSun, 12.0);
    sky = mix(sky, vec3(1.0, 0.97, 0.88), smoothstep(0.9993, 0.9997, towardSun));
    return sky;
}

// The ground `below` units under the eye at `eye`, where the unit ray `ray` (pointing down) meets it,
// fading into the horizon's haze from `hazeStart` units over `hazeDepth`.
vec3 groundColour(vec3 eye, vec3 ray, float below, float hazeStart, float hazeDepth)
{
    vec3 sun = SKY_SUN;
    vec3 horizon = SKY_HORIZON;
    float distance = below / -ray.y;
    vec3 point = eye + ray * distance;
    // Broad patches of drier ground among the grass, as on the field's hills.
    float patches = 0.5 + 0.5 * sin(point.x * 0.045) * sin(point.z * 0.038);
    vec3 grass = vec3(0.12, 0.42, 0.08);
    vec3 drier = vec3(0.18, 0.44, 0.08);
    // Lit as the field's flat ground is.
    vec3 ground = mix(grass, drier, patches) * (0.3 + 0.8 * max(sun.y, 0.0));
    float haze = 1.0 - exp(-max(distance - hazeStart, 0.0) / hazeDepth);
    return mix(ground, horizon, haze);
}
