/*
 * Finds the folder that holds the game's missions and shaders, and names the mission file and the
 * shader binaries to expect in it. findGameData tries its candidates in order, takes the first
 * that passes holdsGameData and keeps the list of those tried for a message. The tests for folders
 * and files use the error-code overloads, so one that cannot be examined counts as absent instead
 * of throwing.
 */
#include "app/GameData.h"

#include <algorithm>

#include "app/CommandLine.h"
#include "halvo/view/GameShaders.h"
#include "orvel/assets/Shader.h"

namespace {
// The installed data, relative to the folder of the installed executable (<prefix>/bin).
const std::filesystem::path kInstalledData = std::filesystem::path("..") / "share" / "halvo";
}  // namespace

bool holdsGameData(const std::filesystem::path& folder) {
    std::error_code error;
    // Both folders are required, so a working directory that merely has a missions folder of its
    // own is passed over.
    return std::filesystem::is_directory(folder / "missions", error) &&
           std::filesystem::is_directory(folder / "shaders" / "glsl", error);
}

bool isBuildTree(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_regular_file(folder / kBuildTreeMarker, error);
}

GameDataSearch findGameData(const std::filesystem::path& requested, const std::filesystem::path& workingDirectory,
                            const std::filesystem::path& executable) {
    GameDataSearch search;
    std::vector<std::filesystem::path> candidates;
    if (!requested.empty()) {
        // A folder the player names is the sole candidate: if it lacks the data, the search fails
        // rather than falling back to another.
        candidates.push_back(std::filesystem::absolute(requested));
    } else {
        const std::filesystem::path beside = std::filesystem::absolute(executable).parent_path();
        // For /usr/bin/halvo the last two are /usr/bin and /usr/share/halvo. The ".." is removed
        // from the text of the path alone, without following symbolic links.
        candidates = {workingDirectory, beside, (beside / kInstalledData).lexically_normal()};
    }
    for (const std::filesystem::path& candidate : candidates) {
        // Noted before the test, so a successful search has the found folder as its last entry.
        search.lookedIn.push_back(candidate);
        if (holdsGameData(candidate)) {
            search.found = candidate;
            break;
        }
    }
    return search;
}

std::vector<std::filesystem::path> missingShaderBinaries(const std::filesystem::path& dataFolder) {
    // The game draws with OpenGL alone.
    const std::filesystem::path folder = orvel::Shader::binaryFolder(kit::RendererType::OpenGL);
    std::vector<std::filesystem::path> missing;
    for (const halvo::ShaderProgramName& program : halvo::kGameShaderPrograms) {
        for (const char* shader : {program.vertex, program.fragment}) {
            // Kept relative to the data folder, which is joined on just for the test below.
            const std::filesystem::path binary = folder / (std::string(shader) + ".bin");
            std::error_code error;
            // A shader that several programs share (the sky's vertex shader) is one file, named once.
            if (std::find(missing.begin(), missing.end(), binary) != missing.end()) continue;
            if (!std::filesystem::is_regular_file(dataFolder / binary, error)) missing.push_back(binary);
        }
    }
    return missing;
}

std::string listFolders(const std::vector<std::filesystem::path>& folders) {
    std::string text;
    for (size_t i = 0; i < folders.size(); ++i) {
        // Three folders give "a, b and c", two give "a and b", and one stands alone.
        if (i > 0) text += i + 1 == folders.size() ? " and " : ", ";
        text += folders[i].string();
    }
    return text;
}

std::filesystem::path missionFile(const std::filesystem::path& dataFolder, const std::string& mission) {
    // A path is resolved against the current directory, not the data folder.
    if (missionIsPath(mission)) return std::filesystem::absolute(mission);
    return dataFolder / "missions" / (mission + ".as");
}
