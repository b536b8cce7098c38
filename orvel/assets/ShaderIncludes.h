#pragma once

// How a shader source names the files it includes and where each is found. The shader compiler expands
// includes with these rules and the shader cache walks them to key a compile by every file it reads, so
// the two can never disagree about which file an include means.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvel {

// Includes nested deeper than this are refused: a file that includes itself would never end.
constexpr int kMaxShaderIncludeDepth = 32;

struct ShaderInclude {
    std::string name;
    bool quoted = false;  // "name" rather than <name>
};

// The include a source line names ("#include <a.sh>", "# include \"b.sh\""), or none.
std::optional<ShaderInclude> parseShaderInclude(const std::string& line);

// The file an include names: a quoted name is looked for first beside the including file, then every
// name in the include folders in order, then in the source's own folder. Empty when none exists.
std::filesystem::path findShaderInclude(const ShaderInclude& include, const std::filesystem::path& includingFolder,
                                        const std::vector<std::filesystem::path>& includeFolders,
                                        const std::filesystem::path& sourceFolder);

}  // namespace orvel
