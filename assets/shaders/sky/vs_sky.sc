$input a_position
$output v_ray

// One triangle over the whole view at the far plane: the sky and the ground beyond the field show only
// where nothing nearer was drawn (the depth test passes on the cleared depth alone). The ray from the
// camera to the far plane is interpolated: the far plane's points are affine in the screen's, so the
// fragments get it exactly without a matrix of their own.
#include <bgfx_shader.sh>

void main()
{
    gl_Position = vec4(a_position, 1.0, 1.0);
    vec4 farPoint = mul(u_invViewProj, vec4(a_position, 1.0, 1.0));
    vec3 eye = mul(u_invView, vec4(0.0, 0.0, 0.0, 1.0)).xyz;
    v_ray = farPoint.xyz / farPoint.w - eye;
}
