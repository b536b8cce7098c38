// Texture formats, vertex layouts, the serialised ids of mesh files and the renderers' names.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "kit/Internal.h"

namespace kit {

namespace {

// Uncompressed formats have a block edge of 1 and blockBytes of 0; their sizes come from
// bitsPerPixel alone.
struct FormatInfo {
    const char* name;
    uint8_t bitsPerPixel;
    uint8_t blockSize;   // texels per block edge (1 for uncompressed)
    uint8_t blockBytes;  // bytes per block (compressed)
};

// Indexed by TextureFormat, so the rows must keep the enum's order. D24 counts 32 bits because its
// texels are padded to four bytes.
constexpr FormatInfo kFormats[size_t(TextureFormat::Count)] = {
    {"BC1", 4, 4, 8},    {"BC2", 8, 4, 16},      {"BC3", 8, 4, 16},         {"BC4", 4, 4, 8},    {"BC5", 8, 4, 16},
    {"BC6H", 8, 4, 16},  {"BC7", 8, 4, 16},      {"Unknown", 0, 1, 0},      {"R8", 8, 1, 0},     {"RG8", 16, 1, 0},
    {"RGBA8", 32, 1, 0}, {"BGRA8", 32, 1, 0},    {"R16F", 16, 1, 0},        {"RG16F", 32, 1, 0}, {"RGBA16F", 64, 1, 0},
    {"R32F", 32, 1, 0},  {"RGBA32F", 128, 1, 0}, {"UnknownDepth", 0, 1, 0}, {"D16", 16, 1, 0},   {"D24", 32, 1, 0},
    {"D24S8", 32, 1, 0}, {"D32", 32, 1, 0},      {"D32F", 32, 1, 0},
};

constexpr const char* kAttribNames[size_t(Attrib::Count)] = {
    "a_position",  "a_normal",    "a_tangent",   "a_bitangent", "a_color0",    "a_color1",
    "a_color2",    "a_color3",    "a_indices",   "a_weight",    "a_texcoord0", "a_texcoord1",
    "a_texcoord2", "a_texcoord3", "a_texcoord4", "a_texcoord5", "a_texcoord6", "a_texcoord7",
};

// These ids are stored in mesh files, so they must stay fixed even if the enum is reordered. They
// do not follow the enum: a_color2 is 0x18, right after a_color1's 0x06. None is 0, which
// attribToId returns for an invalid attribute.
constexpr uint16_t kAttribIds[size_t(Attrib::Count)] = {
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x18, 0x19, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
};

// Uint8, Uint10, Int8, Int16, Uint16, Int32, Uint32, Half, Float
constexpr uint16_t kAttribTypeIds[size_t(AttribType::Count)] = {0x1, 0x5, 0x6, 0x2, 0x7, 0x8, 0x9, 0x3, 0x4};
// Bytes per component, in the same order as the ids above, except that Uint10's 4 covers the whole
// packed attribute.
constexpr uint8_t kAttribTypeSizes[size_t(AttribType::Count)] = {1, 4, 1, 2, 2, 4, 4, 2, 4};

}  // namespace

const char* rendererName(RendererType type) {
    switch (type) {
        case RendererType::Null: return "Null";
        case RendererType::OpenGL: return "OpenGL";
        case RendererType::OpenGLES: return "OpenGL ES";
        case RendererType::Metal: return "Metal";
        default: return "Unknown";
    }
}

bool isSoftwareRenderer(const char* deviceName) {
    if (deviceName == nullptr) return false;
    std::string lower(deviceName);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find("llvmpipe") != std::string::npos || lower.find("softpipe") != std::string::npos;
}

// This test and isDepth rely on the enum's order: block formats before Unknown, depth formats
// after UnknownDepth. The two markers themselves are neither.
bool isCompressed(TextureFormat format) { return format < TextureFormat::Unknown; }
bool isDepth(TextureFormat format) { return format > TextureFormat::UnknownDepth && format < TextureFormat::Count; }
uint32_t bitsPerPixel(TextureFormat format) {
    return format < TextureFormat::Count ? kFormats[size_t(format)].bitsPerPixel : 0;
}
const char* formatName(TextureFormat format) {
    return format < TextureFormat::Count ? kFormats[size_t(format)].name : "Invalid";
}

namespace detail {

// Bytes of one mip level of a single layer or face. Each dimension is halved per level but never
// falls below 1, so a 256x1 texture's level 3 is 32x1.
uint32_t mipSize(TextureFormat format, uint16_t width, uint16_t height, uint16_t depth, uint8_t mip) {
    if (format >= TextureFormat::Count) return 0;
    const FormatInfo& info = kFormats[size_t(format)];
    const uint32_t w = std::max<uint32_t>(1, width >> mip);
    const uint32_t h = std::max<uint32_t>(1, height >> mip);
    const uint32_t d = std::max<uint32_t>(1, depth >> mip);
    if (isCompressed(format)) {
        // Partial blocks count as whole ones: a 5x5 BC1 level takes 2x2 blocks of 8 bytes, 32 in
        // all, and a 1x1 level still takes 8.
        const uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
        return bw * bh * d * info.blockBytes;
    }
    return w * h * d * info.bitsPerPixel / 8;
}

}  // namespace detail

void calcTextureSize(TextureInfo& info, uint16_t width, uint16_t height, uint16_t depth, bool cubeMap, bool hasMips,
                     uint16_t numLayers, TextureFormat format) {
    // Cleared first, so that a rejected format leaves the caller with a default TextureInfo and
    // not with old values.
    info = TextureInfo{};
    if (format >= TextureFormat::Count || format == TextureFormat::Unknown || format == TextureFormat::UnknownDepth) {
        return;
    }
    width = std::max<uint16_t>(1, width);
    height = std::max<uint16_t>(1, height);
    depth = std::max<uint16_t>(1, depth);
    numLayers = std::max<uint16_t>(1, numLayers);
    uint8_t numMips = 1;
    if (hasMips) {
        // The chain runs until the largest dimension reaches 1: 256x64 is halved eight times,
        // which makes nine levels.
        uint32_t largest = std::max({width, height, depth});
        while (largest > 1) {
            largest >>= 1;
            ++numMips;
        }
    }
    uint32_t size = 0;
    for (uint8_t mip = 0; mip < numMips; ++mip) {
        size += detail::mipSize(format, width, height, depth, mip);
    }
    info.format = format;
    info.width = width;
    info.height = height;
    info.depth = depth;
    info.numLayers = numLayers;
    info.numMips = numMips;
    info.cubeMap = cubeMap;
    info.bitsPerPixel = uint8_t(kFormats[size_t(format)].bitsPerPixel);
    // The sum covers one face of one layer. A 4x4 RGBA8 texture with mips needs 64 + 16 + 4 = 84
    // bytes, and as a cube map 504.
    info.storageSize = size * numLayers * (cubeMap ? 6 : 1);
}

const char* attribName(Attrib attrib) { return attrib < Attrib::Count ? kAttribNames[size_t(attrib)] : ""; }

uint16_t attribToId(Attrib attrib) { return attrib < Attrib::Count ? kAttribIds[size_t(attrib)] : 0; }

// Searches the id table in reverse; `attrib` is left untouched when the id is unknown.
bool attribFromId(uint16_t id, Attrib& attrib) {
    for (size_t i = 0; i < size_t(Attrib::Count); ++i) {
        if (kAttribIds[i] == id) {
            attrib = Attrib(i);
            return true;
        }
    }
    return false;
}

uint16_t attribTypeToId(AttribType type) { return type < AttribType::Count ? kAttribTypeIds[size_t(type)] : 0; }

bool attribTypeFromId(uint16_t id, AttribType& type) {
    for (size_t i = 0; i < size_t(AttribType::Count); ++i) {
        if (kAttribTypeIds[i] == id) {
            type = AttribType(i);
            return true;
        }
    }
    return false;
}

// Size of the whole attribute: three Floats take 12 bytes. Uint10 ignores `num`, since its
// components share one 32-bit word.
uint32_t attribTypeSize(AttribType type, uint8_t num) {
    if (type >= AttribType::Count) return 0;
    if (type == AttribType::Uint10) return 4;  // packed 10:10:10:2
    return uint32_t(kAttribTypeSizes[size_t(type)]) * num;
}

// Starts the layout afresh. kAbsent in offsets_ marks an attribute that the layout lacks, which is
// how add and read tell a new one from a repeat.
VertexLayout& VertexLayout::begin() {
    stride_ = 0;
    hash_ = 0;
    order_.clear();
    std::fill(std::begin(offsets_), std::end(offsets_), kAbsent);
    for (Element& e : elements_) e = Element{};
    return *this;
}

// Places the attribute at the current stride and then grows the stride: a position of three Floats
// sits at 0, and a colour of four Uint8 after it at 12, for a stride of 16. Invalid arguments
// change nothing. A repeated attribute keeps its place in order_ but moves to the new offset.
VertexLayout& VertexLayout::add(Attrib attrib, uint8_t num, AttribType type, bool normalized, bool asInt) {
    if (attrib >= Attrib::Count || type >= AttribType::Count || num < 1 || num > 4) {
        return *this;
    }
    const size_t i = size_t(attrib);
    if (offsets_[i] == kAbsent) {
        order_.push_back(attrib);
    }
    offsets_[i] = stride_;
    elements_[i] = Element{num, type, normalized, asInt};
    stride_ = uint16_t(stride_ + attribTypeSize(type, num));
    return *this;
}

VertexLayout& VertexLayout::skip(uint8_t bytes) {
    stride_ = uint16_t(stride_ + bytes);
    return *this;
}

// Computes the hash from the stride and the attributes in the order they were added, so the same
// attributes added in another order hash differently. Call it after the last add or skip; begin
// sets the hash to 0.
void VertexLayout::end() {
    uint32_t h = 2166136261u;
    auto mix = [&h](uint32_t v) {
        h ^= v;
        h *= 16777619u;
    };
    mix(stride_);
    for (Attrib a : order_) {
        const Element& e = elements_[size_t(a)];
        // Each field has its own bits, so different elements cannot pack to the same word: three
        // components, for instance, contribute 0x300.
        mix(uint32_t(a) | uint32_t(e.num) << 8 | uint32_t(e.type) << 16 | uint32_t(e.normalized) << 24 |
            uint32_t(e.asInt) << 25);
        mix(offsets_[size_t(a)]);
    }
    hash_ = h;
}

// The attribute is not range-checked, so it must be below Attrib::Count. One that the layout lacks
// yields a default Element's values.
void VertexLayout::decode(Attrib attrib, uint8_t& num, AttribType& type, bool& normalized, bool& asInt) const {
    const Element& e = elements_[size_t(attrib)];
    num = e.num;
    type = e.type;
    normalized = e.normalized;
    asInt = e.asInt;
}

// Reads a count byte, a little-endian 16-bit stride and nine bytes per attribute: offset,
// attribute id, component count, type id and the two flags. Returns the bytes consumed, or 0 for
// null or short input, in which case the layout is unchanged.
size_t VertexLayout::read(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    auto u16 = [p](size_t at) { return uint16_t(p[at] | p[at + 1] << 8); };
    if (data == nullptr || size < 3) return 0;
    const uint8_t count = p[0];
    const uint16_t stride = u16(1);
    size_t at = 3;
    // The whole table must be present before anything is reset: two attributes need 3 + 18 = 21
    // bytes.
    if (size < at + size_t(count) * 9) return 0;
    begin();
    for (uint8_t i = 0; i < count; ++i, at += 9) {
        const uint16_t offset = u16(at);
        Attrib attrib = Attrib::Count;
        AttribType type = AttribType::Count;
        const bool knownAttrib = attribFromId(u16(at + 2), attrib);
        const uint8_t num = p[at + 4];
        const bool knownType = attribTypeFromId(u16(at + 5), type);
        // An unknown or invalid attribute is left out, but the loop still steps over its nine
        // bytes, so the ones after it are read correctly.
        if (!knownAttrib || !knownType || num < 1 || num > 4) {
            continue;
        }
        const size_t k = size_t(attrib);
        if (offsets_[k] == kAbsent) order_.push_back(attrib);
        offsets_[k] = offset;
        elements_[k] = Element{num, type, p[at + 7] != 0, p[at + 8] != 0};
    }
    // The stored stride is used instead of a sum of sizes, so gaps and skipped attributes keep
    // their room. It is set before end, which hashes it.
    stride_ = stride;
    end();
    return at;
}

}  // namespace kit
