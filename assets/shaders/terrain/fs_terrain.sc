$input v_texcoord0, v_height

#include <bgfx_shader.sh>

void main()
{
    vec3 low = vec3(0.30, 0.45, 0.22);
    vec3 high = vec3(0.55, 0.47, 0.35);
    vec3 color = mix(low, high, saturate(v_height));
    // Faint lines on the sample grid.
    vec2 cell = fract(v_texcoord0 * 16.0);
    float line = step(0.97, max(cell.x, cell.y));
    gl_FragColor = vec4(color * (1.0 - 0.15 * line), 1.0);
}
