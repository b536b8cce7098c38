$input a_position, a_texcoord0
$output v_texcoord0, v_height, v_normal

// One terrain tile: its grid of samples × samples lifted to the heights of its R8 height texture, with
// the ground's normal taken from the neighbouring samples.
#include <bgfx_shader.sh>

SAMPLER2D(s_heightTexture, 0);
// x: height range, y: minimum height, z: samples along a side of the tile, w: world units per sample
uniform vec4 u_heightmapParams;
// The samples just past the tile's edges, from the neighbouring tiles, as fractions of the height range,
// four to a vector, a side's samples after another's: left of column 0, right of the last column, before
// row 0, after the last row. Negative past the terrain's outer edge. Room for tiles of 65 samples.
uniform vec4 u_heightmapBorder[65];

#define SAMPLES u_heightmapParams.z
#define BORDER_LEFT 0
#define BORDER_RIGHT 1
#define BORDER_NEAR 2
#define BORDER_FAR 3
#define NO_NEIGHBOUR -1.0

// The height above the minimum of texel (x, z) of this tile, in world units.
float sampleHeight(vec2 texel)
{
    vec2 uv = (texel + 0.5) / SAMPLES;
    return texture2DLod(s_heightTexture, uv, 0.0).x * u_heightmapParams.x;
}

// Sample `along` (0 to SAMPLES - 1) just past edge `edge`, in world units, or NO_NEIGHBOUR.
float borderHeight(int edge, float along)
{
    int i = edge * int(SAMPLES) + int(along);
    float value = u_heightmapBorder[i / 4][i - (i / 4) * 4];
    return value < 0.0 ? NO_NEIGHBOUR : value * u_heightmapParams.x;
}

// The height one sample from `texel` along `step` (a unit step along x or z): in this tile, or past its
// edge in the neighbouring one.
float nextHeight(vec2 texel, vec2 step)
{
    vec2 next = texel + step;
    if (next.x < 0.0) return borderHeight(BORDER_LEFT, texel.y);
    if (next.x > SAMPLES - 1.0) return borderHeight(BORDER_RIGHT, texel.y);
    if (next.y < 0.0) return borderHeight(BORDER_NEAR, texel.x);
    if (next.y > SAMPLES - 1.0) return borderHeight(BORDER_FAR, texel.x);
    return sampleHeight(next);
}

// The slope at a sample from its neighbours on either side: central, so that a sample on a border
// shared by two tiles gets the same slope in both; one-sided at the terrain's outer edge.
float slope(float before, float here, float after)
{
    if (before == NO_NEIGHBOUR) return after - here;
    if (after == NO_NEIGHBOUR) return here - before;
    return 0.5 * (after - before);
}

void main()
{
    // Texture coordinate x / SAMPLES names texel x.
    vec2 texel = floor(a_texcoord0 * SAMPLES + 0.5);
    float height = sampleHeight(texel);

    float dx = slope(nextHeight(texel, vec2(-1.0, 0.0)), height, nextHeight(texel, vec2(1.0, 0.0)));
    float dz = slope(nextHeight(texel, vec2(0.0, -1.0)), height, nextHeight(texel, vec2(0.0, 1.0)));
    // The slopes are per sample; a sample apart is u_heightmapParams.w units.
    v_normal = normalize(vec3(-dx, u_heightmapParams.w, -dz));

    gl_Position = mul(u_modelViewProj, vec4(a_position.x, height + u_heightmapParams.y, a_position.z, 1.0));
    v_texcoord0 = a_texcoord0;
    // 0 at the lowest possible ground, 1 at the highest.
    v_height = height / max(u_heightmapParams.x, 0.0001);
}
