#pragma once

// Finding the game's data at start-up, whatever the current directory: the folder named on the command
// line, else the working directory when it holds the data (the build folder, and the tests' sandboxes),
// else beside the executable (the build folder) or in ../share/halvo from it (an installed game).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The file the build puts into the game's folder of a build tree (CMakeLists.txt writes it). Only a data
// folder that holds it is written beside its data; an installed game's never is.
inline constexpr const char* kBuildTreeMarker = "halvo-build-tree";

struct GameDataSearch {
    std::optional<std::filesystem::path> found;
    // Every folder looked in, in order, for the message when nothing was found.
    std::vector<std::filesystem::path> lookedIn;
};

// Whether `folder` holds the game's data: its missions and its compiled shaders.
bool holdsGameData(const std::filesystem::path& folder);
// Whether `folder` is the game's folder of a build tree: it holds kBuildTreeMarker.
bool isBuildTree(const std::filesystem::path& folder);

// `requested` (empty when the player named none) wins alone; otherwise the working directory, the
// executable's folder and the installed data folder are tried in that order.
GameDataSearch findGameData(const std::filesystem::path& requested, const std::filesystem::path& workingDirectory,
                            const std::filesystem::path& executable);

// The compiled shaders of the game's programs (halvo/view/GameShaders.h) that `dataFolder` lacks, as
// paths relative to it; empty when it holds them all.
std::vector<std::filesystem::path> missingShaderBinaries(const std::filesystem::path& dataFolder);

// "folder, folder and folder" for a message.
std::string listFolders(const std::vector<std::filesystem::path>& folders);

// The mission file a command line names: `mission` itself when it is a path (see missionIsPath), else
// missions/<mission>.as in the data folder.
std::filesystem::path missionFile(const std::filesystem::path& dataFolder, const std::string& mission);
