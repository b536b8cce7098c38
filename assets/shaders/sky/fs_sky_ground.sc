$input v_ray

// The ground beyond the field alone, for the rows of the view that lie wholly below the horizon with
// the eye above that ground: fs_sky's colour there, without the sky dome's cost.
#include <bgfx_shader.sh>
#include <sky.sh>

// x: the ground's height; y: where the haze starts, in units from the camera; z: the haze's depth.
uniform vec4 u_skyParams;

void main()
{
    vec3 eye = vec3(u_invView[3][0], u_invView[3][1], u_invView[3][2]);
    float below = eye.y - u_skyParams.x;
    gl_FragColor = vec4(groundColour(eye, normalize(v_ray), below, u_skyParams.y, u_skyParams.z), 1.0);
}
