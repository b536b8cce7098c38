$input a_position, a_normal, i_data0, i_data1, i_data2, i_data3
$output v_normal

// Instanced meshes: the instance's world matrix arrives as four columns.
#include <bgfx_shader.sh>

void main()
{
    mat4 model = mtxFromCols(i_data0, i_data1, i_data2, i_data3);
    vec4 worldPos = instMul(model, vec4(a_position, 1.0));
    gl_Position = mul(u_viewProj, worldPos);
    v_normal = instMul(model, vec4(a_normal, 0.0)).xyz;
}
