$input a_position
$output v_color0

#include <bgfx_shader.sh>

// Shows the kit's normalised-device-coordinate description as a colour, scaled into 0 … 1.
void main()
{
    gl_Position = mul(u_modelViewProj, vec4(a_position, 1.0));
    v_color0 = bgfx_ndc * 0.25;
}
