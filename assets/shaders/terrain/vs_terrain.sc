$input a_position, a_texcoord0
$output v_texcoord0, v_height, v_normal

// One terrain tile: the 16 × 16 grid lifted to the heights of its R8 height texture, with the ground's
// normal taken from the neighbouring samples.
#include <bgfx_shader.sh>

SAMPLER2D(s_heightTexture, 0);
uniform vec4 u_heightmapParams; // x: height range, y: minimum height

#define SAMPLES 16.0

// The height above the minimum of texel (x, z) of this tile, in world units.
float sampleHeight(vec2 texel)
{
    vec2 uv = (texel + 0.5) / SAMPLES;
    return texture2DLod(s_heightTexture, uv, 0.0).x * u_heightmapParams.x;
}

void main()
{
    // Texture coordinate x × 1/16 names texel x.
    vec2 texel = floor(a_texcoord0 * SAMPLES + 0.5);
    float height = sampleHeight(texel);

    // Central differences, one-sided at the tile's border: the texture repeats, so a neighbour past
    // the border would be a texel of the opposite side.
    vec2 lo = max(texel - 1.0, vec2_splat(0.0));
    vec2 hi = min(texel + 1.0, vec2_splat(SAMPLES - 1.0));
    float dx = (sampleHeight(vec2(hi.x, texel.y)) - sampleHeight(vec2(lo.x, texel.y))) / (hi.x - lo.x);
    float dz = (sampleHeight(vec2(texel.x, hi.y)) - sampleHeight(vec2(texel.x, lo.y))) / (hi.y - lo.y);
    v_normal = normalize(vec3(-dx, 1.0, -dz));

    gl_Position = mul(u_modelViewProj, vec4(a_position.x, height + u_heightmapParams.y, a_position.z, 1.0));
    v_texcoord0 = a_texcoord0;
    // 0 at the lowest possible ground, 1 at the highest.
    v_height = height / max(u_heightmapParams.x, 0.0001);
}
