#pragma once

// Writes DDS files for the texture tests and the DDS reader's fuzz seeds.

#include <cstdint>
#include <cstring>
#include <vector>

namespace testsupport {

constexpr uint32_t fourCc(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

struct DdsDescription {
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t depth = 0;     // volume textures only
    uint32_t mipCount = 0;  // 0: no mip count flag
    uint32_t fourCc = 0;    // 0: bit masks
    uint32_t pfFlags = 0;   // added to the FourCC or RGB flag
    uint32_t bitCount = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    uint32_t caps2 = 0;
    bool dx10 = false;
    uint32_t dxgiFormat = 0;
    uint32_t dimension = 3;  // DX10: 2 = 1D, 3 = 2D, 4 = 3D
    uint32_t miscFlag = 0;
    uint32_t arraySize = 1;
    uint32_t headerSize = 124;
};

constexpr uint32_t kCubeAllFaces = 0x200 | 0xFC00;
constexpr uint32_t kVolume = 0x200000;

inline void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// The header, followed by `payload`.
inline std::vector<uint8_t> makeDds(const DdsDescription& d, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out;
    put32(out, fourCc("DDS "));
    put32(out, d.headerSize);
    uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000;
    if (d.mipCount) flags |= 0x20000;
    if (d.depth) flags |= 0x800000;
    put32(out, flags);
    put32(out, d.height);
    put32(out, d.width);
    put32(out, 0);  // pitch or linear size
    put32(out, d.depth);
    put32(out, d.mipCount);
    for (int i = 0; i < 11; ++i) put32(out, 0);
    // Pixel format.
    put32(out, 32);
    const bool compressed = d.dx10 || d.fourCc != 0;
    put32(out, (compressed ? 0x4 : 0) | d.pfFlags);
    put32(out, d.dx10 ? fourCc("DX10") : d.fourCc);
    put32(out, d.bitCount);
    for (uint32_t m : d.masks) put32(out, m);
    put32(out, 0x1000 | (d.mipCount > 1 ? 0x400008 : 0) | (d.caps2 ? 0x8 : 0));
    put32(out, d.caps2);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    if (d.dx10) {
        put32(out, d.dxgiFormat);
        put32(out, d.dimension);
        put32(out, d.miscFlag);
        put32(out, d.arraySize);
        put32(out, 0);
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// `size` bytes counting up from `start`.
inline std::vector<uint8_t> pattern(size_t size, uint8_t start = 0) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(start + i);
    return bytes;
}

inline DdsDescription fourCcDds(uint32_t width, uint32_t height, uint32_t code, uint32_t mips = 0) {
    DdsDescription d;
    d.width = width;
    d.height = height;
    d.fourCc = code;
    d.mipCount = mips;
    return d;
}

}  // namespace testsupport
