$input a_position, a_texcoord0
$output v_texcoord0

// The mouse cursor: a square of u_cursorParams.z pixels whose top-left corner is at the cursor
// position (u_cursorParams.xy, window pixels, y down). The quad spans x 0…2 and y 0…−2.
#include <bgfx_shader.sh>

uniform vec4 u_cursorParams;

void main()
{
    vec2 pixel = u_cursorParams.xy + a_position * vec2(0.5, -0.5) * u_cursorParams.z;
    vec2 ndc = vec2(pixel.x / u_viewRect.z * 2.0 - 1.0, 1.0 - pixel.y / u_viewRect.w * 2.0);
    gl_Position = mul(u_viewProj, vec4(ndc, 0.0, 1.0));
    v_texcoord0 = a_texcoord0;
}
