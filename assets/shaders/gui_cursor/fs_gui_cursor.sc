$input v_texcoord0

#include <bgfx_shader.sh>

SAMPLER2D(s_cursor, 0);

void main()
{
    gl_FragColor = texture2D(s_cursor, v_texcoord0);
}
