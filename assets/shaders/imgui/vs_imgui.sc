$input a_position, a_texcoord0, a_color0
$output v_color0, v_texcoord0

// Developer UI geometry (embedded in the program): positions in display pixels.
#include <bgfx_shader.sh>

void main()
{
    gl_Position = mul(u_viewProj, vec4(a_position, 0.0, 1.0));
    v_texcoord0 = a_texcoord0;
    v_color0 = a_color0;
}
