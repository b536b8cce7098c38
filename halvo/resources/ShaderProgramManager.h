#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "halvo/resources/ResourceManager.h"
#include "orvel/assets/Program.h"
#include "orvel/assets/ShaderCache.h"

namespace halvo {

struct ShaderProgramLoadData {
    std::string vertexShaderName;
    std::string fragmentShaderName;
};

inline constexpr char ShaderProgramResourceName[] = "ShaderProgram";

// Shader programs by the names of their two shaders. Every load and reload compiles both shaders from
// "<root>/assets/shaders/<vertex name without its stage prefix>/" (fragment first); with an empty root
// the compiled binaries are loaded as they are. With a shader cache, a compile whose inputs have not
// changed takes the cached binary; the cache is shared by every shader the manager makes.
class ShaderProgramManager : public ResourceManager<ShaderProgramManager, std::shared_ptr<orvel::Program>,
                                                    ShaderProgramLoadData, ShaderProgramResourceName, 512> {
public:
    ShaderProgramManager(std::shared_ptr<orvel::TaskScheduler> scheduler, const std::filesystem::path& rootDirectory,
                         std::shared_ptr<orvel::ShaderCache> cache = nullptr);

    ResourcePtr get(const std::string& vertexShaderName, const std::string& fragmentShaderName);

    std::shared_ptr<orvel::Program> load(const ShaderProgramLoadData& request) override;
    bool reload(std::shared_ptr<orvel::Program>& program, const ShaderProgramLoadData& request) override;

    const std::filesystem::path& shaderSourceDirectory() const { return shaderSourceDirectory_; }
    const std::vector<std::filesystem::path>& shaderIncludeDirectories() const { return shaderIncludeDirectories_; }

private:
    std::filesystem::path shaderSourceDirectory_;
    std::vector<std::filesystem::path> shaderIncludeDirectories_;
    std::shared_ptr<orvel::ShaderCache> cache_;
};

}  // namespace halvo
