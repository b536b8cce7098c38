/*
 * Translates the kit's enumerations into OpenGL constants by plain array lookup, with the
 * enumerator's number as the index. The order of the entries is therefore the whole contract: a
 * value added or moved in an enumeration needs the same change here. The draw code reads the state
 * tables in applyState() and the attribute types in pointer(). The tables are compile-time
 * constants, so there is nothing to initialise.
 */
#pragma once

// The OpenGL names of the kit's formats and state values: texture formats (indexed by TextureFormat),
// attribute types (by AttribType), and the blend factors, blend equations, depth tests and primitives
// in the order of the render-state fields of kit/State.h.

#include <epoxy/gl.h>

#include <cstddef>

#include "kit/kit.h"

namespace kit::detail {

// `internal` is how the texture is stored, `internalSrgb` the same storage with sRGB decoding.
// `format` and `type` describe uncompressed pixels in memory and are 0 for compressed formats,
// whose data is laid out in blocks.
struct GlFormat {
    GLenum internal;
    GLenum internalSrgb;
    GLenum format;
    GLenum type;
};

// Where no sRGB variant is listed, the linear format is repeated, so a lookup needs no special
// case. The all-zero rows name no GL format but keep the later rows at their index. The two
// GL_RGBA8 rows store alike and differ only in the byte order of the supplied pixels.
inline constexpr GlFormat kGlFormats[size_t(TextureFormat::Count)] = {
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 0, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0},
    {GL_COMPRESSED_RED_RGTC1, GL_COMPRESSED_RED_RGTC1, 0, 0},
    {GL_COMPRESSED_RG_RGTC2, GL_COMPRESSED_RG_RGTC2, 0, 0},
    {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 0, 0},
    {GL_COMPRESSED_RGBA_BPTC_UNORM, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 0, 0},
    {0, 0, 0, 0},
    {GL_R8, GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    {GL_RG8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
    {GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGBA8, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE},
    {GL_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT},
    {GL_RG16F, GL_RG16F, GL_RG, GL_HALF_FLOAT},
    {GL_RGBA16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    {GL_R32F, GL_R32F, GL_RED, GL_FLOAT},
    {GL_RGBA32F, GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {0, 0, 0, 0},
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
    {GL_DEPTH24_STENCIL8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
    {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
    {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT},
};

// The second entry is the packed type, for which pointer() passes four components.
inline constexpr GLenum kAttribTypes[size_t(AttribType::Count)] = {GL_UNSIGNED_BYTE,  GL_UNSIGNED_INT_2_10_10_10_REV,
                                                                   GL_BYTE,           GL_SHORT,
                                                                   GL_UNSIGNED_SHORT, GL_INT,
                                                                   GL_UNSIGNED_INT,   GL_HALF_FLOAT,
                                                                   GL_FLOAT};

// Entries 0 and 1 are both GL_ZERO, so a field left at 0 still gives a valid factor.
inline constexpr GLenum kBlendFactors[14] = {GL_ZERO,
                                             GL_ZERO,
                                             GL_ONE,
                                             GL_SRC_COLOR,
                                             GL_ONE_MINUS_SRC_COLOR,
                                             GL_SRC_ALPHA,
                                             GL_ONE_MINUS_SRC_ALPHA,
                                             GL_DST_ALPHA,
                                             GL_ONE_MINUS_DST_ALPHA,
                                             GL_DST_COLOR,
                                             GL_ONE_MINUS_DST_COLOR,
                                             GL_SRC_ALPHA_SATURATE,
                                             GL_CONSTANT_COLOR,
                                             GL_ONE_MINUS_CONSTANT_COLOR};

// GL_MIN and GL_MAX ignore the blend factors.
inline constexpr GLenum kBlendEquations[5] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};

// Entry 0 is GL_ALWAYS like the last one, so that field value lets every fragment pass when the
// test is enabled only for depth writes.
inline constexpr GLenum kDepthFuncs[9] = {GL_ALWAYS,  GL_LESS,     GL_LEQUAL, GL_EQUAL, GL_GEQUAL,
                                          GL_GREATER, GL_NOTEQUAL, GL_NEVER,  GL_ALWAYS};

// Entry 0 makes triangles the result of a field left at 0.
inline constexpr GLenum kPrimitives[5] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_LINES, GL_LINE_STRIP, GL_POINTS};

}  // namespace kit::detail
