$input a_position, a_texcoord0
$output v_texcoord0, v_height

// One terrain tile: the 16 × 16 grid lifted to the heights of its R8 height texture.
#include <bgfx_shader.sh>

SAMPLER2D(s_heightTexture, 0);
uniform vec4 u_heightmapParams; // x: height range, y: minimum height

void main()
{
    // Sample texel centres: texture coordinate x × 1/16 names texel x.
    vec2 uv = (a_texcoord0 * 16.0 + 0.5) / 16.0;
    float sample01 = texture2DLod(s_heightTexture, uv, 0.0).x;
    float height = sample01 * u_heightmapParams.x + u_heightmapParams.y;
    gl_Position = mul(u_modelViewProj, vec4(a_position.x, height, a_position.z, 1.0));
    v_texcoord0 = a_texcoord0;
    v_height = sample01;
}
