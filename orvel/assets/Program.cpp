/*
 * Links the kit handles of two shaders into a program and swaps the result into an atomic index,
 * so a reader of handle() gets either the old program or the new one.
 */
#include "orvel/assets/Program.h"

namespace orvel {

Program::Program(std::shared_ptr<Shader> vertexShader, std::shared_ptr<Shader> fragmentShader)
    : vertexShader_(std::move(vertexShader)), fragmentShader_(std::move(fragmentShader)) {
    const kit::ProgramHandle handle = kit::createProgram(vertexShader_->handle(), fragmentShader_->handle(), false);
    if (kit::isValid(handle)) {
        handle_.store(handle.idx, std::memory_order_release);
    }
}

Program::~Program() {
    const kit::ProgramHandle handle = this->handle();
    if (kit::isValid(handle)) {
        kit::destroy(handle);
    }
}

bool Program::reload(bool force) {
    if (force) {
        const bool vertexOk = vertexShader_->reload();
        const bool fragmentOk = fragmentShader_->reload();
        if (!vertexOk || !fragmentOk) {
            return false;
        }
    }
    const kit::ProgramHandle created = kit::createProgram(vertexShader_->handle(), fragmentShader_->handle(), false);
    if (!kit::isValid(created)) {
        return false;
    }
    // The new index is published first, so handle() no longer returns the old one by the time it
    // is destroyed. The old value is kInvalidHandle when no earlier link succeeded.
    const uint16_t old = handle_.exchange(created.idx, std::memory_order_acq_rel);
    if (old != kit::kInvalidHandle) {
        kit::destroy(kit::ProgramHandle{old});
    }
    return true;
}

}  // namespace orvel
