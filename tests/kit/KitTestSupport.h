/*
 * Sets up what the kit tests share: a scoped null-backend kit and small builders for shader
 * binaries, programs and a vertex layout. The shader helpers build on each other:
 * emptyShaderBinary makes the bytes, shaderMemory wraps them for createShader, and makeProgram
 * joins a vertex and a fragment stage. Apart from the file and byte helpers, a kit must be running
 * before their results are put to use.
 */
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "kit/ShaderBinary.h"
#include "kit/kit.h"

namespace testsupport {

// A null-backend kit for the duration of a test.
struct NullKit {
    explicit NullKit(uint32_t transientVb = 1u << 20, uint32_t transientIb = 1u << 18) {
        kit::Init init;
        init.type = kit::RendererType::Null;
        init.width = 320;
        init.height = 200;
        init.transientVertexBufferSize = transientVb;
        init.transientIndexBufferSize = transientIb;
        ok = kit::init(init);
    }
    ~NullKit() { kit::shutdown(); }
    // Result of kit::init, for the test to assert on, since a constructor cannot return it.
    bool ok = false;
};

// A shader binary of this stage whose code does nothing.
inline std::vector<uint8_t> emptyShaderBinary(kit::ShaderStage stage, std::vector<kit::ShaderUniform> uniforms = {}) {
    kit::ShaderBinary binary;
    binary.stage = stage;
    binary.uniforms = std::move(uniforms);
    binary.code = "#version 330\nvoid main() {}\n";
    return kit::writeShaderBinary(binary);
}

inline const kit::Memory* shaderMemory(kit::ShaderStage stage, std::vector<kit::ShaderUniform> uniforms = {}) {
    const std::vector<uint8_t> bytes = emptyShaderBinary(stage, std::move(uniforms));
    // The bytes are copied because the vector ends with this function.
    return kit::copy(bytes.data(), uint32_t(bytes.size()));
}

// Writes an empty shader binary of this stage to `path`, as the shader compiler would.
inline void writeShaderFile(const std::filesystem::path& path, kit::ShaderStage stage) {
    const std::vector<uint8_t> bytes = emptyShaderBinary(stage);
    // The stream is a temporary, so the file is flushed and closed by the end of this statement.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline kit::ProgramHandle makeProgram() {
    const kit::ShaderHandle vs = kit::createShader(shaderMemory(kit::ShaderStage::Vertex));
    const kit::ShaderHandle fs = kit::createShader(shaderMemory(kit::ShaderStage::Fragment));
    return kit::createProgram(vs, fs, true);
}

inline kit::VertexLayout positionLayout() {
    kit::VertexLayout layout;
    layout.begin().add(kit::Attrib::Position, 3, kit::AttribType::Float).end();
    return layout;
}

}  // namespace testsupport
