$input a_position, i_data0, i_data1, i_data2, i_data3, i_data4
$output v_color0

// GPU picking (embedded in the program): the instance's world matrix in i_data0…3, its id colour in
// i_data4.
#include <bgfx_shader.sh>

void main()
{
    mat4 model = mtxFromCols(i_data0, i_data1, i_data2, i_data3);
    gl_Position = mul(u_viewProj, instMul(model, vec4(a_position, 1.0)));
    v_color0 = i_data4;
}
