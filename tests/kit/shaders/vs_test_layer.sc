$input a_position
$output v_color0

// Chooses the layer it draws to, as a vertex shader may from GLSL 4.10 on; the back buffer has layer 0.
#include <bgfx_shader.sh>

void main()
{
    gl_Position = vec4(a_position, 1.0);
    gl_Layer = 0;
    v_color0 = vec4(0.0, 1.0, 0.0, 1.0);
}
