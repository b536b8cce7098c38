#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/ShaderBinary.h"
#include "kit/kit.h"

namespace orvel {

class ShaderCache;

// One compiled shader stage. A shader with a source path is compiled by the shader compiler program
// into its binary file before it is loaded; one without is loaded from its binary file only.
class Shader {
public:
    // Binary only: loads "<binary folder><name>.bin".
    explicit Shader(std::string name);
    // Compiled: compiles the source (the result is not looked at), then loads the binary. With a cache,
    // a compile whose inputs are all unchanged takes the cached binary instead of running the compiler.
    // Only a game that writes into its data folder compiles (see writesIntoDataFolder in GameFolders.h);
    // any other loads the binary as shipped.
    Shader(std::string name, kit::ShaderStage stage, std::filesystem::path sourcePath,
           std::filesystem::path varyingDefPath, std::vector<std::filesystem::path> includeDirectories,
           std::vector<std::string> defines, std::shared_ptr<ShaderCache> cache = nullptr);
    virtual ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // Runs the compiler into a temporary file of this call's own (or takes the cache's binary for the
    // same inputs) and renames it over the binary, which other processes compiling the same shader at
    // once never see in part or missing; a fresh compile is stored in the cache. False when the compiler
    // cannot be run or fails, or when the binary cannot be replaced (the old one then stays), and
    // without trying when the game does not write into its data folder.
    bool compile();
    // Loads the binary into the kit; on failure keeps the previous handle.
    bool load();
    // Compiles (with a source path) and loads; false without loading when compiling fails.
    bool reload();

    const std::string& name() const { return name_; }
    // Of a binary-only shader: the stage its binary names, once loaded (compute before).
    kit::ShaderStage stage() const { return stage_; }
    const std::filesystem::path& binaryPath() const { return binaryPath_; }
    kit::ShaderHandle handle() const { return handle_; }
    const std::filesystem::path& sourcePath() const { return sourcePath_; }
    const std::filesystem::path& varyingDefPath() const { return varyingDefPath_; }
    const std::vector<std::filesystem::path>& includeDirectories() const { return includeDirectories_; }
    const std::vector<std::string>& defines() const { return defines_; }

    // The argument vector compile() hands to the compiler for its output file `output`.
    std::vector<std::string> compilerArguments(const std::filesystem::path& output) const;

    // The folder of compiled shaders for a renderer, relative to the working directory: "shaders/glsl/"
    // for OpenGL, "shaders/essl/" for OpenGL ES, "shaders/metal/" for Metal, none for any other.
    static std::filesystem::path binaryFolder(kit::RendererType renderer);
    // The shader compiler program, relative to the working directory.
    static std::filesystem::path compilerPath();
    static const char* stageWord(kit::ShaderStage stage);

private:
    std::string name_;
    kit::ShaderStage stage_ = kit::ShaderStage::Compute;
    std::filesystem::path binaryPath_;
    kit::ShaderHandle handle_;
    std::filesystem::path sourcePath_;
    std::filesystem::path varyingDefPath_;
    std::vector<std::filesystem::path> includeDirectories_;
    std::vector<std::string> defines_;
    std::shared_ptr<ShaderCache> cache_;
};

}  // namespace orvel
