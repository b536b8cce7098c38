$input a_position, a_texcoord0
$output v_texcoord0

// Developer UI images (embedded in the program).
#include <bgfx_shader.sh>

void main()
{
    gl_Position = mul(u_viewProj, vec4(a_position, 0.0, 1.0));
    v_texcoord0 = a_texcoord0;
}
