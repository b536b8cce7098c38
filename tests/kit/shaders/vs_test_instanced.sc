$input a_position, i_data0
$output v_color0

// Each instance moves the shape by i_data0.xy and colours it with (i_data0.z, i_data0.w, 0, 1).
#include <bgfx_shader.sh>

void main()
{
    gl_Position = mul(u_viewProj, vec4(a_position.xy + i_data0.xy, a_position.z, 1.0));
    v_color0 = vec4(i_data0.z, i_data0.w, 0.0, 1.0);
}
