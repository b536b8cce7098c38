#pragma once

#include <atomic>
#include <memory>

#include "kit/kit.h"
#include "orvel/assets/Shader.h"

namespace orvel {

// A vertex and a fragment shader linked into one kit program. The program owns its two shaders. The
// handle is replaced in place by a successful reload (on the loader worker) while the application thread
// reads it for its draws, so it is kept atomically.
class Program {
public:
    Program(std::shared_ptr<Shader> vertexShader, std::shared_ptr<Shader> fragmentShader);
    virtual ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // With force, reloads both shaders first (both are attempted) and fails when either fails; then
    // links a new program from the shaders' current handles. On failure the old program stays.
    bool reload(bool force);

    kit::ProgramHandle handle() const { return kit::ProgramHandle{handle_.load(std::memory_order_acquire)}; }
    const std::shared_ptr<Shader>& vertexShader() const { return vertexShader_; }
    const std::shared_ptr<Shader>& fragmentShader() const { return fragmentShader_; }

private:
    std::atomic<uint16_t> handle_{kit::kInvalidHandle};
    std::shared_ptr<Shader> vertexShader_;
    std::shared_ptr<Shader> fragmentShader_;
};

}  // namespace orvel
