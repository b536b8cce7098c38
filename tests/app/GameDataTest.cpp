// What the game looks for in its data folder before it starts: here, the compiled shaders.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/GameData.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

TEST(GameData, MissingShaderBinariesNamesEachCompiledShaderTheDataLacks) {
    EXPECT_TRUE(missingShaderBinaries(HALVO_GAME_DIR).empty()) << "the build compiles every one";

    testsupport::TempDir data;
    // Nothing is in this folder, so the result is the full list of what the game needs.
    const std::vector<fs::path> all = missingShaderBinaries(data.path());
    // Seven programs with two shaders each would make 14; the sky's three share one vertex shader,
    // which saves two.
    ASSERT_EQ(all.size(), 12u) << "two shaders for each of the game's seven programs, the sky's three sharing "
                                  "one vertex shader, named once";
    for (const fs::path& shader : all) {
        EXPECT_EQ(shader.parent_path(), fs::path("shaders") / "glsl") << shader;
        EXPECT_EQ(shader.extension(), ".bin") << shader;
    }
    fs::create_directories(data.path() / "shaders" / "glsl");
    // The paths are relative to the data folder, so one path serves as source and target.
    for (const fs::path& shader : all) fs::copy_file(fs::path(HALVO_GAME_DIR) / shader, data.path() / shader);
    fs::remove(data.path() / all.front());
    EXPECT_EQ(missingShaderBinaries(data.path()), std::vector<fs::path>{all.front()});
}
