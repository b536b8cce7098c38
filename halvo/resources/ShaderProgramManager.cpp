/*
 * Builds shader programs from pairs of shader names, in one of two modes fixed by the constructor.
 * With a root directory, `load` derives source paths and hands them to the shaders with the
 * include folders and the shared cache; with an empty root it makes the shaders from their names
 * alone. `reload` asks the existing program to refresh itself.
 */
#include "halvo/resources/ShaderProgramManager.h"

namespace halvo {

ShaderProgramManager::ShaderProgramManager(std::shared_ptr<orvel::TaskScheduler> scheduler,
                                           const std::filesystem::path& rootDirectory,
                                           std::shared_ptr<orvel::ShaderCache> cache)
    : ResourceManager(std::move(scheduler)), cache_(std::move(cache)) {
    if (!rootDirectory.empty()) {
        shaderSourceDirectory_ = rootDirectory / "assets" / "shaders";
        // The folder of the standard shader header (bgfx_shader.sh).
        shaderIncludeDirectories_.push_back(rootDirectory / "assets" / "shaders" / "common");
    }
}

ShaderProgramManager::ResourcePtr ShaderProgramManager::get(const std::string& vertexShaderName,
                                                            const std::string& fragmentShaderName) {
    // The separator keeps different pairs apart: "ab" with "c" and "a" with "bc" would otherwise
    // both give "abc" and share one program.
    const std::string key = vertexShaderName + "|" + fragmentShaderName;
    return findOrCreate(resourceKey(key), ShaderProgramLoadData{vertexShaderName, fragmentShaderName});
}

std::shared_ptr<orvel::Program> ShaderProgramManager::load(const ShaderProgramLoadData& request) {
    if (shaderSourceDirectory_.empty()) {
        auto fragment = std::make_shared<orvel::Shader>(request.fragmentShaderName);
        auto vertex = std::make_shared<orvel::Shader>(request.vertexShaderName);
        return std::make_shared<orvel::Program>(std::move(vertex), std::move(fragment));
    }
    // `substr(3)` below throws on a shorter name. Exactly three characters pass and leave an empty
    // remainder, so the folder is then the source directory itself.
    if (request.vertexShaderName.size() < 3) {
        return nullptr;  // no shader folder can be named from it
    }
    // Both sources come from the folder named by the vertex shader: "vs_sky" with "fs_fog" looks
    // for both files in "sky".
    const std::filesystem::path folder = shaderSourceDirectory_ / request.vertexShaderName.substr(3);
    const std::filesystem::path vertexSource = folder / withExtension(request.vertexShaderName, ".sc");
    const std::filesystem::path fragmentSource = folder / withExtension(request.fragmentShaderName, ".sc");
    const std::filesystem::path varyingDef = folder / "varying.def.sc";
    auto fragment =
        std::make_shared<orvel::Shader>(request.fragmentShaderName, kit::ShaderStage::Fragment, fragmentSource,
                                        varyingDef, shaderIncludeDirectories_, std::vector<std::string>{}, cache_);
    auto vertex =
        std::make_shared<orvel::Shader>(request.vertexShaderName, kit::ShaderStage::Vertex, vertexSource, varyingDef,
                                        shaderIncludeDirectories_, std::vector<std::string>{}, cache_);
    return std::make_shared<orvel::Program>(std::move(vertex), std::move(fragment));
}

bool ShaderProgramManager::reload(std::shared_ptr<orvel::Program>& program, const ShaderProgramLoadData&) {
    // An empty value is not loaded again here, unlike a mesh; the names are tried anew once all
    // holders have let go and `get` is called again.
    if (!program) {
        return false;
    }
    return program->reload(true);
}

}  // namespace halvo
