$input a_position, i_data5, i_data11
$output v_color0

// Each instance moves the shape by i_data5.xy and colours it with i_data11.
#include <bgfx_shader.sh>

void main()
{
    gl_Position = mul(u_viewProj, vec4(a_position.xy + i_data5.xy, a_position.z, 1.0));
    v_color0 = i_data11;
}
