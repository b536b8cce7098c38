$input v_pixel

// Filled with the colour at the fill alpha, with a one-pixel opaque border.
#include <bgfx_shader.sh>

uniform vec4 u_selectionParams;
uniform vec4 u_selectionColorAndFillAlpha;

void main()
{
    vec2 size = abs(u_selectionParams.zw);
    vec2 edge = min(v_pixel, size - v_pixel);
    float border = step(min(edge.x, edge.y), 1.0);
    gl_FragColor = vec4(u_selectionColorAndFillAlpha.xyz, mix(u_selectionColorAndFillAlpha.w, 1.0, border));
}
