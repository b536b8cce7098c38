$input v_ray

// The sky alone, for the rows of the view that lie wholly above the horizon (or all rows, with the eye
// at or under the ground beyond the field): fs_sky's colour there, without the ground's cost.
#include <bgfx_shader.sh>
#include <sky.sh>

void main()
{
    gl_FragColor = vec4(skyColour(normalize(v_ray)), 1.0);
}
