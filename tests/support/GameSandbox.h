#pragma once

// A game working directory of a test's own: <temp>/build/game/halvo, three levels below a root whose
// "assets" links to the repository's shader sources. The built meshes, materials, textures and tools
// are linked in, the terrains copied (the navigation rebuild writes there), the compiled shaders go to
// a fresh folder and the missions folder holds the test's own scripts. It is a build tree's folder, as
// the built one is (the game writes beside its data there).

#include <filesystem>
#include <fstream>
#include <string>

#include "app/GameData.h"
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
        fs::copy_file(built / kBuildTreeMarker, gameDir_ / kBuildTreeMarker);
    }

    const std::filesystem::path& gameDir() const { return gameDir_; }
    // The built game, to be run with the sandbox as its working directory.
    static std::filesystem::path executable() { return std::filesystem::path(HALVO_GAME_DIR) / "halvo"; }

    void writeMission(const std::string& name, const std::string& source) const {
        std::ofstream(gameDir_ / "missions" / (name + ".as")) << source;
    }
    // The built shader binaries, for a game that uses its binaries as shipped instead of compiling them.
    void useBuiltShaders() const {
        const std::filesystem::path built = std::filesystem::path(HALVO_GAME_DIR) / "shaders" / "glsl";
        for (const auto& entry : std::filesystem::directory_iterator(built)) {
            if (entry.path().extension() == ".bin") {
                std::filesystem::copy_file(entry.path(), gameDir_ / "shaders" / "glsl" / entry.path().filename());
            }
        }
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
