#pragma once

// A game working directory of a test's own: <temp>/build/game/halvo, three levels below a root whose
// "assets" links to the repository's shader sources. The built meshes, materials, textures and tools
// are linked in, the terrains copied (the navigation rebuild writes there), the compiled shaders go to
// a fresh folder and the missions folder holds the test's own scripts.

#include <filesystem>
#include <fstream>
#include <string>

#include "support/TempDir.h"

namespace testsupport {

class GameSandbox {
public:
    GameSandbox() {
        namespace fs = std::filesystem;
        const fs::path built = HALVO_GAME_DIR;
        gameDir_ = temp_.path() / "build" / "game" / "halvo";
        fs::create_directories(gameDir_ / "missions");
        fs::create_directories(gameDir_ / "shaders" / "glsl");
        fs::create_directory_symlink(fs::path(ORVEL_SOURCE_DIR) / "assets", temp_.path() / "assets");
        for (const char* linked : {"meshes", "materials", "textures", "tools", "sounds"}) {
            fs::create_directory_symlink(built / linked, gameDir_ / linked);
        }
        fs::copy(built / "terrains", gameDir_ / "terrains", fs::copy_options::recursive);
    }

    const std::filesystem::path& gameDir() const { return gameDir_; }
    // The built game, to be run with the sandbox as its working directory.
    static std::filesystem::path executable() { return std::filesystem::path(HALVO_GAME_DIR) / "halvo"; }

    void writeMission(const std::string& name, const std::string& source) const {
        std::ofstream(gameDir_ / "missions" / (name + ".as")) << source;
    }
    void useDefaultMission() const {
        std::filesystem::copy_file(std::filesystem::path(HALVO_GAME_DIR) / "missions" / "default.as",
                                   gameDir_ / "missions" / "default.as");
    }

private:
    testsupport::TempDir temp_;
    std::filesystem::path gameDir_;
};

}  // namespace testsupport
