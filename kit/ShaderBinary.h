#pragma once

// The compiled shader file: what the shader compiler writes and kit::createShader reads.
//
// Layout (little-endian):
//   u8   stage: 'V' vertex, 'F' fragment, 'C' compute
//   u8[3] magic "KSH"
//   u16  format version (kShaderBinaryVersion)
//   u16  uniform count, then per uniform: u8 name length, name bytes, u8 UniformType, u16 array size
//   u16  input count (vertex attributes a_* and instance data i_data*), then per input: u8 name length,
//        name bytes
//   u32  code size, then the GLSL source (no terminator)
// Bytes after the code are ignored (the loader may append a terminating zero).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kit {

constexpr uint16_t kShaderBinaryVersion = 1;

enum class ShaderStage : uint8_t { Compute = 0, Vertex = 1, Fragment = 2 };

struct ShaderUniform {
    std::string name;
    uint8_t type = 0;  // kit::UniformType
    uint16_t num = 1;
};

struct ShaderBinary {
    ShaderStage stage = ShaderStage::Vertex;
    std::vector<ShaderUniform> uniforms;
    std::vector<std::string> inputs;
    std::string code;
};

// The stage's letter in a binary ('V', 'F', 'C') and back; no stage for any other letter.
char stageLetter(ShaderStage stage);
std::optional<ShaderStage> stageFromLetter(char letter);
std::vector<uint8_t> writeShaderBinary(const ShaderBinary& binary);
// Empty when the data is not a complete shader binary of a known version.
std::optional<ShaderBinary> readShaderBinary(const void* data, size_t size);

}  // namespace kit
