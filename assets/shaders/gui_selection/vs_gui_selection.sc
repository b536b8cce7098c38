$input a_position
$output v_pixel

// The selection rectangle from the drag start (u_selectionParams.xy, window pixels, y down) over the
// signed width and upward height in u_selectionParams.zw. The quad spans −1…1.
#include <bgfx_shader.sh>

uniform vec4 u_selectionParams;

void main()
{
    vec2 t = a_position * 0.5 + 0.5;
    vec2 pixel = vec2(u_selectionParams.x + t.x * u_selectionParams.z, u_selectionParams.y - t.y * u_selectionParams.w);
    vec2 ndc = vec2(pixel.x / u_viewRect.z * 2.0 - 1.0, 1.0 - pixel.y / u_viewRect.w * 2.0);
    gl_Position = mul(u_viewProj, vec4(ndc, 0.0, 1.0));
    v_pixel = t * abs(u_selectionParams.zw);
}
