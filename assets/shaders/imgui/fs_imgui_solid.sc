$input v_color0, v_texcoord0

// Developer UI shapes of one colour: their texture coordinates name the font atlas's white texels, so
// the atlas's sample would be 1 and the colour is the vertex's alone.
#include <bgfx_shader.sh>

void main()
{
    gl_FragColor = v_color0;
}
