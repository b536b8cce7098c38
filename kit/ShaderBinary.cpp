/*
 * Converts a ShaderBinary to a flat byte vector and back. writeShaderBinary appends the fields
 * through Writer, and readShaderBinary takes them in the same order through Reader, so a change to
 * one side needs the matching change on the other. Reader checks the bytes left before it takes
 * any, and the first failed read or check ends the parse with an empty result, so a caller never
 * sees a half-filled binary.
 */
#include "kit/ShaderBinary.h"

#include <cstring>

namespace kit {

namespace {

constexpr char kMagic[3] = {'K', 'S', 'H'};
// Written as a number because kit/kit.h is not included here; it must follow the enum when a
// uniform type is added.
constexpr uint8_t kUniformTypeCount = 4;  // kit::UniformType::Count

class Writer {
public:
    void u8(uint8_t v) { bytes.push_back(v); }
    // Low byte first whatever the host's byte order: 0x1234 is written as 34, 12.
    void u16(uint16_t v) {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void raw(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    void name(const std::string& s) {
        // The length has to fit its one-byte prefix, so a longer name is cut to 255 bytes.
        const size_t n = s.size() < 255 ? s.size() : 255;
        u8(uint8_t(n));
        raw(s.data(), n);
    }
    std::vector<uint8_t> bytes;
};

class Reader {
public:
    Reader(const void* data, size_t size) : p_(static_cast<const uint8_t*>(data)), left_(size) {}
    bool u8(uint8_t& v) {
        if (left_ < 1) return false;
        v = *p_++;
        --left_;
        return true;
    }
    bool u16(uint16_t& v) {
        uint8_t a, b;
        if (!u8(a) || !u8(b)) return false;
        v = uint16_t(a | b << 8);
        return true;
    }
    bool u32(uint32_t& v) {
        uint16_t a, b;
        if (!u16(a) || !u16(b)) return false;
        v = uint32_t(a) | uint32_t(b) << 16;
        return true;
    }
    bool text(std::string& s, size_t n) {
        if (left_ < n) return false;
        s.assign(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        left_ -= n;
        return true;
    }
    bool name(std::string& s) {
        uint8_t n;
        return u8(n) && n > 0 && text(s, n);
    }

private:
    const uint8_t* p_;
    size_t left_;
};

}  // namespace

char stageLetter(ShaderStage stage) {
    switch (stage) {
        case ShaderStage::Vertex: return 'V';
        case ShaderStage::Fragment: return 'F';
        default: return 'C';
    }
}

std::optional<ShaderStage> stageFromLetter(char letter) {
    for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Fragment, ShaderStage::Compute}) {
        // Searching through stageLetter keeps the letters in one place, so the two directions
        // cannot disagree.
        if (stageLetter(stage) == letter) return stage;
    }
    return std::nullopt;
}

std::vector<uint8_t> writeShaderBinary(const ShaderBinary& binary) {
    Writer w;
    w.u8(uint8_t(stageLetter(binary.stage)));
    w.raw(kMagic, 3);
    w.u16(kShaderBinaryVersion);
    w.u16(uint16_t(binary.uniforms.size()));
    for (const ShaderUniform& u : binary.uniforms) {
        w.name(u.name);
        w.u8(u.type);
        w.u16(u.num);
    }
    w.u16(uint16_t(binary.inputs.size()));
    for (const std::string& input : binary.inputs) {
        w.name(input);
    }
    w.u32(uint32_t(binary.code.size()));
    w.raw(binary.code.data(), binary.code.size());
    // Moved explicitly because bytes is a member of w; a plain return would copy the whole vector.
    return std::move(w.bytes);
}

std::optional<ShaderBinary> readShaderBinary(const void* data, size_t size) {
    if (data == nullptr) return std::nullopt;
    Reader r(data, size);
    ShaderBinary binary;
    uint8_t letter;
    std::string magic;
    uint16_t version;
    if (!r.u8(letter) || !r.text(magic, 3) || std::memcmp(magic.data(), kMagic, 3) != 0 || !r.u16(version) ||
        version != kShaderBinaryVersion) {
        return std::nullopt;
    }
    const std::optional<ShaderStage> stage = stageFromLetter(char(letter));
    if (!stage) return std::nullopt;
    binary.stage = *stage;
    uint16_t count;
    if (!r.u16(count)) return std::nullopt;
    binary.uniforms.resize(count);
    for (ShaderUniform& u : binary.uniforms) {
        if (!r.name(u.name) || !r.u8(u.type) || !r.u16(u.num) || u.type >= kUniformTypeCount || u.num == 0) {
            return std::nullopt;
        }
    }
    if (!r.u16(count)) return std::nullopt;
    binary.inputs.resize(count);
    for (std::string& input : binary.inputs) {
        if (!r.name(input)) return std::nullopt;
    }
    uint32_t codeSize;
    // text compares codeSize with the bytes left before it assigns, so a huge size in a truncated
    // file fails without allocating.
    if (!r.u32(codeSize) || codeSize == 0 || !r.text(binary.code, codeSize)) return std::nullopt;
    // A zero inside the source would cut it short for code that reads it as a C string.
    if (binary.code.find('\0') != std::string::npos) return std::nullopt;
    return binary;
}

}  // namespace kit
