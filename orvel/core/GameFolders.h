#pragma once

// Where the game reads its data and where it writes what it makes (the log, rebuilt files, the
// developer window's layout, screenshots, profiler traces). The application decides both once at
// start-up; everything else asks here instead of assuming the working directory.
//
// Threading. setGameFolders is called on the main thread before any other thread starts; after that
// gameFolders() may be read from every thread.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvel {

struct GameFolders {
    // The game's data: missions, meshes, terrains, shader binaries and sources, the shader compiler.
    std::filesystem::path data = ".";
    // Where the game writes: the data folder of a build tree when it may be written, else the user's
    // folder.
    std::filesystem::path user = ".";
};

const GameFolders& gameFolders();
void setGameFolders(GameFolders folders);

// Whether the game writes into its data folder (a build tree's): only then are files of the data made
// again in place (compiled shader binaries, a rebuilt navigation mesh); otherwise the data is used as it
// was shipped and what the game makes goes to the user's folder.
bool writesIntoDataFolder();

// The user's folder for an application's files: $XDG_DATA_HOME/<application>, or
// ~/.local/share/<application> when XDG_DATA_HOME is unset or not absolute. Empty without a home.
std::filesystem::path userDataFolder(std::string_view application);

// The user's folder for an application's settings: $XDG_CONFIG_HOME/<application>, or
// ~/.config/<application> when XDG_CONFIG_HOME is unset or not absolute. Empty without a home.
std::filesystem::path userConfigFolder(std::string_view application);

// Whether both name the same existing folder (false when either does not exist).
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether the process may create files in `folder` by the folder's permission bits (also for root,
// which the kernel would let through: a folder made read-only stays untouched), on a writable file
// system.
bool folderWritable(const std::filesystem::path& folder);

// "<prefix>-YYYYMMDD-HHMMSS-mmm<extension>" in UTC: names of files the game makes on request
// (screenshots, traces) that sort as the moments they were made.
std::string timeStampedName(std::string_view prefix, std::chrono::system_clock::time_point when,
                            std::string_view extension);

}  // namespace orvel
