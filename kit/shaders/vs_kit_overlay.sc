$input a_position, a_color0
$output v_color0

// The statistics overlay: positions arrive in normalised device coordinates.
#include <bgfx_shader.sh>

void main()
{
    gl_Position = vec4(a_position, 0.0, 1.0);
    v_color0 = a_color0;
}
