$input v_texcoord0, v_height, v_normal

// Grass in the hollows turning to dry earth on the tops, lit by a low sun so that slopes facing it are
// bright and slopes facing away fall into shade.
#include <bgfx_shader.sh>

void main()
{
    vec3 hollow = vec3(0.24, 0.42, 0.18);
    vec3 top = vec3(0.62, 0.55, 0.38);
    vec3 ground = mix(hollow, top, smoothstep(0.15, 0.85, v_height));

    // The terrain's hills are gentle: steepen the normal for the light so their shapes read from afar.
    vec3 normal = normalize(v_normal * vec3(4.0, 1.0, 4.0));
    vec3 sun = normalize(vec3(-0.6, 0.55, 0.45));
    float diffuse = max(dot(normal, sun), 0.0);
    gl_FragColor = vec4(ground * (0.3 + 0.8 * diffuse), 1.0);
}
