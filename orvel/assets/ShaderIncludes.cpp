/*
 * Recognises an include line and turns the name in it into a path on disk. A caller passes a
 * source line to parseShaderInclude, then hands the result and the folders in play to
 * findShaderInclude. Neither keeps state, opens a file or follows nested includes: the walk and
 * its depth limit are left to the caller.
 */
#include "orvel/assets/ShaderIncludes.h"

#include <cctype>
#include <system_error>

namespace orvel {

namespace {

std::string trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

std::optional<ShaderInclude> parseShaderInclude(const std::string& line) {
    std::string s = trimmed(line);
    if (s.empty() || s[0] != '#') return std::nullopt;
    // Space is allowed on both sides of the hash, hence the second trim.
    s = trimmed(s.substr(1));
    if (s.compare(0, 7, "include") != 0) return std::nullopt;
    s = trimmed(s.substr(7));
    if (s.size() < 2) return std::nullopt;
    const char open = s[0];
    const char close = open == '"' ? '"' : open == '<' ? '>' : 0;
    if (close == 0) return std::nullopt;
    const size_t end = s.find(close, 1);
    if (end == std::string::npos) return std::nullopt;
    // Text after the closing mark is ignored: for "b.sh" // x, end is 5 and the name is b.sh.
    ShaderInclude include{s.substr(1, end - 1), open == '"'};
    if (include.name.empty()) return std::nullopt;
    return include;
}

std::filesystem::path findShaderInclude(const ShaderInclude& include, const std::filesystem::path& includingFolder,
                                        const std::vector<std::filesystem::path>& includeFolders,
                                        const std::filesystem::path& sourceFolder) {
    std::vector<std::filesystem::path> candidates;
    if (include.quoted) candidates.push_back(includingFolder / include.name);
    for (const std::filesystem::path& folder : includeFolders) candidates.push_back(folder / include.name);
    candidates.push_back(sourceFolder / include.name);
    for (const std::filesystem::path& candidate : candidates) {
        // With the error code, a candidate that cannot be examined counts as absent instead of
        // throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    return {};
}

}  // namespace orvel
