#pragma once

#include <cstring>
#include <vector>

#include "kit/ShaderBinary.h"
#include "kit/kit.h"

namespace kittest {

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
    bool ok = false;
};

inline const kit::Memory* shaderMemory(kit::ShaderStage stage, std::vector<kit::ShaderUniform> uniforms = {}) {
    kit::ShaderBinary binary;
    binary.stage = stage;
    binary.uniforms = std::move(uniforms);
    binary.code = "#version 330\nvoid main() {}\n";
    const std::vector<uint8_t> bytes = kit::writeShaderBinary(binary);
    return kit::copy(bytes.data(), uint32_t(bytes.size()));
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

}  // namespace kittest
