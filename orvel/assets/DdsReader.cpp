/*
 * Turns a DDS texture held in memory into an Image. readDds checks the magic and the header, then
 * lets one of fromDxgi, fromFourCc or fromMasks fill a Source, which says what the image's format
 * will be and whether texels are copied or rebuilt from bit masks. From that and the dimensions it
 * works out how many bytes the file must hold and how many the image will need, and refuses the
 * file before allocating if either does not fit. Only then does it walk the surfaces and their mip
 * levels, with memcpy or expandMasks producing the texels.
 */
#include "orvel/assets/DdsReader.h"

#include <algorithm>
#include <cstring>

namespace orvel {

namespace {

using kit::TextureFormat;

// The first character lands in the lowest byte, matching how u32 reads the file, so 'DDS ' becomes
// 0x20534444 and can be compared directly. The casts through uint8_t keep a negative char from
// smearing its sign over the higher bytes.
constexpr uint32_t fourCc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t kMagic = fourCc('D', 'D', 'S', ' ');
// Does not count the four magic bytes: texel data starts at 4 + 124 = 128, or at 148 when the DX10
// header follows.
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kDx10HeaderSize = 20;

// Header flags.
constexpr uint32_t kFlagMipMapCount = 0x20000;
constexpr uint32_t kFlagDepth = 0x800000;
// Pixel format flags.
constexpr uint32_t kPfAlphaPixels = 0x1;
constexpr uint32_t kPfAlpha = 0x2;
constexpr uint32_t kPfFourCc = 0x4;
constexpr uint32_t kPfRgb = 0x40;
constexpr uint32_t kPfLuminance = 0x20000;
// Capabilities.
constexpr uint32_t kCapsMipMap = 0x400000;
constexpr uint32_t kCaps2Cube = 0x200;
// Six adjacent bits, one for each cube face; readDds wants all of them set.
constexpr uint32_t kCaps2AllFaces = 0xFC00;
constexpr uint32_t kCaps2Volume = 0x200000;
// DX10 header.
constexpr uint32_t kDimensionTexture1D = 2;
constexpr uint32_t kDimensionTexture2D = 3;
constexpr uint32_t kDimensionTexture3D = 4;
constexpr uint32_t kMiscTextureCube = 0x4;

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of p
// matters. The caller must have checked that four bytes are readable.
uint32_t u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// How the texels of the file become the texels of the image.
enum class Conversion : uint8_t {
    None,   // copied as they are
    Masks,  // bit-mask layout expanded to RGBA8
};

// Result of classifying the file's pixel format. With Conversion::Masks the format is RGBA8 and
// the file's own texel size comes from bitCount; with None the file's texels already have the
// layout of format and the mask fields are unused.
struct Source {
    TextureFormat format = TextureFormat::Unknown;  // the image's format
    Conversion conversion = Conversion::None;
    uint32_t bitCount = 0;             // Masks: bits per file texel
    uint32_t masks[4] = {0, 0, 0, 0};  // Masks: red, green, blue, alpha
    bool luminance = false;            // Masks: red mask is luminance
};

// Codes that share a result become indistinguishable from here on, since Source has no field for
// what sets them apart. On false, source is left untouched.
bool fromDxgi(uint32_t dxgi, Source& source) {
    switch (dxgi) {
        case 71:
        case 72: source.format = TextureFormat::BC1; return true;
        case 74:
        case 75: source.format = TextureFormat::BC2; return true;
        case 77:
        case 78: source.format = TextureFormat::BC3; return true;
        case 80: source.format = TextureFormat::BC4; return true;
        case 83: source.format = TextureFormat::BC5; return true;
        case 95: source.format = TextureFormat::BC6H; return true;
        case 98:
        case 99: source.format = TextureFormat::BC7; return true;
        case 27:
        case 28:
        case 29: source.format = TextureFormat::RGBA8; return true;
        case 87:
        case 90:
        case 91: source.format = TextureFormat::BGRA8; return true;
        case 88:
        case 92:
        case 93:  // B8G8R8X8: the fourth byte is not alpha
            // masks[3] stays 0, which makes expandMasks write 255 for alpha instead of the file's
            // fourth byte. Blue comes first in memory, so it sits in the low byte of the
            // little-endian texel.
            source.format = TextureFormat::RGBA8;
            source.conversion = Conversion::Masks;
            source.bitCount = 32;
            source.masks[0] = 0x00FF0000;
            source.masks[1] = 0x0000FF00;
            source.masks[2] = 0x000000FF;
            return true;
        case 60:
        case 61: source.format = TextureFormat::R8; return true;
        case 48:
        case 49: source.format = TextureFormat::RG8; return true;
        case 54: source.format = TextureFormat::R16F; return true;
        case 34: source.format = TextureFormat::RG16F; return true;
        case 10: source.format = TextureFormat::RGBA16F; return true;
        case 41: source.format = TextureFormat::R32F; return true;
        case 2: source.format = TextureFormat::RGBA32F; return true;
        default: return false;
    }
}

// The field holds either four characters or a plain small number, so both kinds of case share one
// switch. DXT2 and DXT4 are the premultiplied-alpha forms of DXT3 and DXT5; that difference is not
// recorded.
bool fromFourCc(uint32_t code, Source& source) {
    switch (code) {
        case fourCc('D', 'X', 'T', '1'): source.format = TextureFormat::BC1; return true;
        case fourCc('D', 'X', 'T', '2'):
        case fourCc('D', 'X', 'T', '3'): source.format = TextureFormat::BC2; return true;
        case fourCc('D', 'X', 'T', '4'):
        case fourCc('D', 'X', 'T', '5'): source.format = TextureFormat::BC3; return true;
        case fourCc('A', 'T', 'I', '1'):
        case fourCc('B', 'C', '4', 'U'): source.format = TextureFormat::BC4; return true;
        case fourCc('A', 'T', 'I', '2'):
        case fourCc('B', 'C', '5', 'U'): source.format = TextureFormat::BC5; return true;
        case 111: source.format = TextureFormat::R16F; return true;     // D3DFMT_R16F
        case 112: source.format = TextureFormat::RG16F; return true;    // D3DFMT_G16R16F
        case 113: source.format = TextureFormat::RGBA16F; return true;  // D3DFMT_A16B16G16R16F
        case 114: source.format = TextureFormat::R32F; return true;     // D3DFMT_R32F
        case 116: source.format = TextureFormat::RGBA32F; return true;  // D3DFMT_A32B32G32R32F
        default: return false;
    }
}

// Picks a direct copy when the masks match a format the image can hold as it is, and otherwise
// hands the masks to expandMasks. False means the layout cannot be described by masks here.
bool fromMasks(uint32_t flags, uint32_t bitCount, const uint32_t masks[4], Source& source) {
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return false;
    const bool hasAlpha = (flags & (kPfAlphaPixels | kPfAlpha)) != 0;
    // The alpha mask counts only if the flags announce alpha; otherwise whatever the field holds
    // is ignored.
    const uint32_t alpha = hasAlpha ? masks[3] : 0;
    const bool luminance = (flags & kPfLuminance) != 0;
    if (!luminance && (flags & kPfRgb) == 0 && !(flags & kPfAlpha)) return false;
    if (masks[0] == 0 && masks[1] == 0 && masks[2] == 0 && alpha == 0) return false;
    // A direct copy needs a real alpha mask. A 32-bit layout without one goes through the masks
    // path, so its spare byte does not end up as transparency.
    if (bitCount == 32 && alpha == 0xFF000000 && !luminance) {
        if (masks[0] == 0x000000FF && masks[1] == 0x0000FF00 && masks[2] == 0x00FF0000) {
            source.format = TextureFormat::RGBA8;
            return true;
        }
        if (masks[0] == 0x00FF0000 && masks[1] == 0x0000FF00 && masks[2] == 0x000000FF) {
            source.format = TextureFormat::BGRA8;
            return true;
        }
    }
    if (bitCount == 8 && luminance && masks[0] == 0xFF && alpha == 0) {
        source.format = TextureFormat::R8;
        return true;
    }
    source.format = TextureFormat::RGBA8;
    source.conversion = Conversion::Masks;
    source.bitCount = bitCount;
    source.masks[0] = masks[0];
    // Cleared because expandMasks repeats the red result into green and blue for luminance.
    source.masks[1] = luminance ? 0 : masks[1];
    source.masks[2] = luminance ? 0 : masks[2];
    source.masks[3] = alpha;
    source.luminance = luminance;
    return true;
}

// One channel of a texel: the bits under the mask, scaled to 0 … 255.
struct Channel {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t max = 0;

    // An empty mask must return early, as the loop would find no set bit to stop at. For 0x07E0
    // the shift becomes 5 and max 63.
    explicit Channel(uint32_t m) : mask(m) {
        if (mask == 0) return;
        while (((mask >> shift) & 1u) == 0) ++shift;
        max = mask >> shift;
    }
    // Scales with rounding to nearest: under mask 0xF800, max is 31, so a value of 16 gives (4080
    // + 15) / 31 = 132 and 31 gives 255. The product is 64-bit because a wide mask would overflow
    // 32 bits. An empty mask yields absent, which also avoids dividing by zero.
    uint8_t get(uint32_t texel, uint8_t absent) const {
        if (mask == 0) return absent;
        return uint8_t((uint64_t((texel & mask) >> shift) * 255 + max / 2) / max);
    }
};

// Reads texels * bitCount / 8 bytes from in and writes texels * 4 to out; the caller guarantees
// both.
void expandMasks(const Source& source, const uint8_t* in, uint64_t texels, uint8_t* out) {
    const uint32_t bytes = source.bitCount / 8;
    const Channel red(source.masks[0]), green(source.masks[1]), blue(source.masks[2]), alpha(source.masks[3]);
    for (uint64_t i = 0; i < texels; ++i, in += bytes, out += 4) {
        uint32_t texel = 0;
        for (uint32_t b = 0; b < bytes; ++b) texel |= uint32_t(in[b]) << (8 * b);
        const uint8_t r = red.get(texel, 0);
        out[0] = r;
        out[1] = source.luminance ? r : green.get(texel, 0);
        out[2] = source.luminance ? r : blue.get(texel, 0);
        // Missing alpha means opaque, whereas a missing colour channel is 0.
        out[3] = alpha.get(texel, 255);
    }
}

// Bytes one mip level takes in the file, which differs from its size in the image for masked
// layouts. Rows are taken as tightly packed: a 5x3 texture at 24 bits has a 2x1 level 1 of 6
// bytes, which grows to 8 as RGBA8.
uint64_t sourceMipSize(const Source& source, uint32_t width, uint32_t height, uint32_t depth, uint32_t mip) {
    if (source.conversion == Conversion::Masks) {
        const uint64_t w = std::max<uint32_t>(1, width >> mip), h = std::max<uint32_t>(1, height >> mip),
                       d = std::max<uint32_t>(1, depth >> mip);
        return w * h * d * (source.bitCount / 8);
    }
    return imageMipSize(source.format, width, height, depth, mip);
}

}  // namespace

// The size test comes first so that u32 never reads past a shorter buffer.
bool isDds(const void* data, size_t size) { return size >= 4 && u32(static_cast<const uint8_t*>(data)) == kMagic; }

// Returns null on failure, with the reason in status if one was passed. On success status holds a
// default LoadStatus, so a caller may reuse the same object.
std::unique_ptr<Image> readDds(const void* data, size_t size, LoadStatus* status) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Says why, for a caller that asks, and gives nothing.
    auto fail = [status](LoadFailure failure) {
        if (status != nullptr) *status = failure;
        return nullptr;
    };
    if (status != nullptr) *status = LoadStatus();
    if (data == nullptr || !isDds(data, size)) return fail(LoadFailure::WrongFormat);
    // Covers every fixed header read below, the last of which ends 112 bytes into the header.
    if (size < 4 + kHeaderSize) return fail(LoadFailure::Truncated);
    const uint8_t* header = bytes + 4;
    if (u32(header) != kHeaderSize) return fail(LoadFailure::Malformed);
    const uint32_t flags = u32(header + 4);
    uint32_t height = u32(header + 8);
    const uint32_t width = u32(header + 12);
    uint32_t depth = u32(header + 20);
    const uint32_t mipCount = u32(header + 24);
    const uint8_t* pixelFormat = header + 72;
    const uint32_t pfFlags = u32(pixelFormat + 4);
    const uint32_t pfFourCc = u32(pixelFormat + 8);
    const uint32_t pfBitCount = u32(pixelFormat + 12);
    const uint32_t pfMasks[4] = {u32(pixelFormat + 16), u32(pixelFormat + 20), u32(pixelFormat + 24),
                                 u32(pixelFormat + 28)};
    const uint32_t caps = u32(header + 104);
    const uint32_t caps2 = u32(header + 108);

    size_t offset = 4 + kHeaderSize;
    Source source;
    bool cubeMap = false;
    bool volume = false;
    uint32_t layers = 1;
    if ((pfFlags & kPfFourCc) != 0 && pfFourCc == fourCc('D', 'X', '1', '0')) {
        if (size < offset + kDx10HeaderSize) return fail(LoadFailure::Truncated);
        const uint8_t* dx10 = bytes + offset;
        offset += kDx10HeaderSize;
        if (!fromDxgi(u32(dx10), source)) return fail(LoadFailure::Unsupported);
        const uint32_t dimension = u32(dx10 + 4);
        // For a cube map this counts whole cubes, not faces; the faces are multiplied in later.
        layers = u32(dx10 + 12);
        cubeMap = (u32(dx10 + 8) & kMiscTextureCube) != 0;
        if (dimension == kDimensionTexture1D) {
            // A 1D texture has a single row, so the header's height is overridden.
            height = 1;
        } else if (dimension == kDimensionTexture3D) {
            volume = true;
        } else if (dimension != kDimensionTexture2D) {
            return fail(LoadFailure::Unsupported);
        }
        if (volume && (cubeMap || layers != 1)) return fail(LoadFailure::Malformed);
    } else {
        if ((pfFlags & kPfFourCc) != 0) {
            if (!fromFourCc(pfFourCc, source)) return fail(LoadFailure::Unsupported);
        } else if (!fromMasks(pfFlags, pfBitCount, pfMasks, source)) {
            return fail(LoadFailure::Unsupported);
        }
        if ((caps2 & kCaps2Cube) != 0) {
            // A cube map with some faces missing has no counterpart in the kit.
            if ((caps2 & kCaps2AllFaces) != kCaps2AllFaces) return fail(LoadFailure::Unsupported);
            cubeMap = true;
        }
        // Both the capability and the depth flag are required here; with only one of them the
        // texture is read as flat.
        volume = (caps2 & kCaps2Volume) != 0 && (flags & kFlagDepth) != 0;
        if (volume && cubeMap) return fail(LoadFailure::Malformed);
    }
    // The depth field means nothing for a flat texture, so it must not reach the range checks or
    // the size sums.
    if (!volume) depth = 1;
    if (width == 0 || height == 0 || depth == 0 || layers == 0) return fail(LoadFailure::Malformed);
    if (width > kMaxImageDimension || height > kMaxImageDimension || depth > kMaxImageDimension ||
        layers > kMaxImageLayers) {
        return fail(LoadFailure::TooLarge);
    }
    if (cubeMap && width != height) return fail(LoadFailure::Malformed);

    const uint8_t chain = fullMipChain(width, height, depth);
    uint32_t mips = 1;
    if ((flags & kFlagMipMapCount) != 0 || (caps & kCapsMipMap) != 0) {
        // Either marker is enough to use the count. With a full chain of 9, a count of 0 becomes 1
        // and 12 becomes 9.
        mips = std::clamp<uint32_t>(mipCount, 1, chain);
    }
    // The kit takes one level or the whole chain; a chain that stops early keeps its top level.
    const uint32_t keptMips = mips == chain ? mips : 1;
    const uint32_t faces = cubeMap ? 6 : 1;

    // Everything the header promises must be in the file before anything is allocated for it.
    uint64_t sourceLayerSize = 0;
    uint64_t imageLayerSize = 0;
    // Runs over all levels in the file, not just the kept ones, because dropped levels still take
    // up space between surfaces.
    for (uint32_t mip = 0; mip < mips; ++mip) {
        sourceLayerSize += sourceMipSize(source, width, height, depth, mip);
        if (mip < keptMips) imageLayerSize += imageMipSize(source.format, width, height, depth, mip);
    }
    // Cannot wrap: size has been checked against offset with and without the DX10 header.
    const uint64_t available = size - offset;
    const uint64_t surfaces = uint64_t(layers) * faces;
    if (sourceLayerSize == 0) return fail(LoadFailure::Malformed);
    // Dividing instead of multiplying keeps the test free of overflow, and relies on the zero
    // check above. With 250 bytes available and 100 per surface, 250 / 100 = 2, so three surfaces
    // are refused. Extra bytes after the last surface are accepted.
    if (sourceLayerSize > available || surfaces > available / sourceLayerSize) return fail(LoadFailure::Truncated);
    // Bit-mask layouts of fewer than four bytes grow into RGBA8: the file holding its texels does not
    // bound the decoded size.
    if (imageLayerSize == 0) return fail(LoadFailure::Malformed);
    if (surfaces > kMaxImageBytes / imageLayerSize) return fail(LoadFailure::TooLarge);

    auto image = std::make_unique<Image>();
    image->format = source.format;
    image->width = uint16_t(width);
    image->height = uint16_t(height);
    image->depth = uint16_t(depth);
    image->numLayers = uint16_t(layers);
    image->numMips = uint8_t(keptMips);
    image->cubeMap = cubeMap;
    image->data.resize(size_t(imageLayerSize * surfaces));

    const uint8_t* in = bytes + offset;
    uint8_t* out = image->data.data();
    // Surfaces follow one another, each with its own levels from largest to smallest, and the
    // image keeps that order. The writes add up to exactly the size given to resize.
    for (uint64_t surface = 0; surface < surfaces; ++surface) {
        for (uint32_t mip = 0; mip < mips; ++mip) {
            const uint64_t inSize = sourceMipSize(source, width, height, depth, mip);
            // For a dropped level only in advances, which keeps it aligned with the start of the
            // next surface.
            if (mip < keptMips) {
                const uint64_t outSize = imageMipSize(source.format, width, height, depth, mip);
                if (source.conversion == Conversion::Masks) {
                    // The image is RGBA8 on this path, so a quarter of its byte size is the texel
                    // count.
                    expandMasks(source, in, outSize / 4, out);
                } else {
                    // Without conversion sourceMipSize returns this same size, so the copy stays
                    // within the bytes counted above.
                    std::memcpy(out, in, size_t(outSize));
                }
                out += outSize;
            }
            in += inSize;
        }
    }
    return image;
}

}  // namespace orvel
