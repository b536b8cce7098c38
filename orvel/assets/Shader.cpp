#include "orvel/assets/Shader.h"

#include <optional>
#include <system_error>

#include "orvel/assets/ShaderCache.h"
#include "orvel/assets/ShaderProcessRunner.h"
#include "orvel/core/FileIO.h"
#include "orvel/core/GameFolders.h"
#include "orvel/core/Profiler.h"
#include "orvel/core/ReplacingFile.h"

namespace orvel {

std::filesystem::path Shader::binaryFolder(kit::RendererType renderer) {
    switch (renderer) {
        case kit::RendererType::OpenGL: return "shaders/glsl/";
        case kit::RendererType::OpenGLES: return "shaders/essl/";
        case kit::RendererType::Metal: return "shaders/metal/";
        default: return {};
    }
}

std::filesystem::path Shader::compilerPath() { return "tools/shaderc"; }

const char* Shader::stageWord(kit::ShaderStage stage) {
    switch (stage) {
        case kit::ShaderStage::Vertex: return "vertex";
        case kit::ShaderStage::Fragment: return "fragment";
        default: return "compute";
    }
}

Shader::Shader(std::string name) : name_(std::move(name)) {
    // The path is fixed here from the renderer in use at construction. With OpenGL, the name "sky"
    // gives "shaders/glsl/sky.bin"; a renderer without a folder gives plain "sky.bin".
    binaryPath_ = binaryFolder(kit::getRendererType()) / (name_ + ".bin");
    load();
}

Shader::Shader(std::string name, kit::ShaderStage stage, std::filesystem::path sourcePath,
               std::filesystem::path varyingDefPath, std::vector<std::filesystem::path> includeDirectories,
               std::vector<std::string> defines, std::shared_ptr<ShaderCache> cache)
    : name_(std::move(name)),
      stage_(stage),
      sourcePath_(std::move(sourcePath)),
      varyingDefPath_(std::move(varyingDefPath)),
      includeDirectories_(std::move(includeDirectories)),
      defines_(std::move(defines)),
      cache_(std::move(cache)) {
    binaryPath_ = binaryFolder(kit::getRendererType()) / (name_ + ".bin");
    if (!sourcePath_.empty()) {
        // A failed compile still goes on to load(), so a binary left by an earlier run or shipped
        // with the game is used.
        compile();
    }
    load();
}

Shader::~Shader() {
    if (kit::isValid(handle_)) {
        kit::destroy(handle_);
    }
}

std::vector<std::string> Shader::compilerArguments(const std::filesystem::path& output) const {
    std::vector<std::string> arguments = {"-f", sourcePath_.string()};
    for (const std::filesystem::path& directory : includeDirectories_) {
        arguments.push_back("-i");
        arguments.push_back(directory.string());
    }
    arguments.insert(arguments.end(), {"-o", output.string(), "--varyingdef", varyingDefPath_.string()});
    if (!defines_.empty()) {
        std::string joined;
        for (const std::string& define : defines_) {
            joined += define + ";";
        }
        arguments.insert(arguments.end(), {"--define", joined});
    }
    arguments.insert(arguments.end(), {"--type", stageWord(stage_), "--platform", "linux", "-p",
                                       stage_ == kit::ShaderStage::Compute ? "430" : "120"});
    return arguments;
}

bool Shader::compile() {
    profiler::ScopedCpuSample sample("Shader compile");
    // An installed game's binaries are used as shipped: its folders are not the game's to write.
    if (!writesIntoDataFolder()) {
        return false;
    }
    if (binaryPath_.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(binaryPath_.parent_path(), error);
    }
    // Another process may compile the same shader into the same folder at this moment (games started
    // together, tests sharing a build): the compiler writes a temporary of this call's own, which
    // replaces the binary whole. A binary lost to a crash is compiled again at the next start.
    ReplacingFile binary(binaryPath_, FileSync::Lazy);
    if (!binary.status()) {
        return false;
    }
    // The cache's key names the binary, not the temporary, so that it is the same in every process.
    std::optional<ShaderCache::Key> key;
    if (cache_) {
        key = cache_->keyOf(compilerPath(), compilerArguments(binaryPath_), sourcePath_, varyingDefPath_,
                            includeDirectories_);
    }
    std::optional<std::vector<uint8_t>> cached;
    if (key) {
        cached = cache_->find(*key);
    }
    if (cached) {
        if (!binary.write(*cached)) {
            return false;
        }
    } else {
        std::string output;  // the compiler's messages are not shown anywhere
        if (runProcess(compilerPath(), compilerArguments(binary.temporaryPath()), output) != 0) {
            return false;
        }
        // Stored only when no input changed while the compiler ran, so an entry always matches its key.
        if (key && key == cache_->keyOf(compilerPath(), compilerArguments(binaryPath_), sourcePath_, varyingDefPath_,
                                        includeDirectories_)) {
            if (const std::optional<std::vector<uint8_t>> bytes = readFile(binary.temporaryPath())) {
                cache_->store(*key, *bytes);
            }
        }
    }
    return bool(binary.commit());
}

bool Shader::load() {
    std::optional<std::vector<uint8_t>> bytes = readFile(binaryPath_);
    if (!bytes) {
        return false;
    }
    // The extra byte holds a terminating zero after the file's contents. It also keeps the read of
    // the first byte inside the allocation when the file is empty.
    const kit::Memory* memory = kit::alloc(uint32_t(bytes->size() + 1));
    std::copy(bytes->begin(), bytes->end(), memory->data);
    memory->data[bytes->size()] = 0;
    // The binary's first byte names its stage.
    stage_ = kit::stageFromLetter(char(memory->data[0])).value_or(kit::ShaderStage::Compute);
    const kit::ShaderHandle handle = kit::createShader(memory);
    if (!kit::isValid(handle)) {
        return false;
    }
    // The old shader is destroyed only once its replacement is valid, so a rejected binary leaves
    // handle_ usable.
    if (kit::isValid(handle_)) {
        kit::destroy(handle_);
    }
    handle_ = handle;
    return true;
}

bool Shader::reload() {
    // Unlike the constructor, this stops at a failed compile, leaving the loaded shader and its
    // handle untouched.
    if (!sourcePath_.empty() && !compile()) {
        return false;
    }
    return load();
}

}  // namespace orvel
