$input a_position
$output v_ndc

// One triangle over the whole view at the far plane: the sky and the ground beyond the field show only
// where nothing nearer was drawn (the depth test passes on the cleared depth alone).
#include <bgfx_shader.sh>

void main()
{
    gl_Position = vec4(a_position, 1.0, 1.0);
    v_ndc = a_position;
}
