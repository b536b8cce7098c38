// The game as installed and as packaged: installed into a prefix it runs from any folder and writes
// only into the user's folders, never into the prefix; the Debian package declares what it needs,
// carries its menu entry, manual page, copyright and changelog, and passes Debian's lintian.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "GameRun.h"
#include "support/FolderSnapshot.h"
#include "support/TempDir.h"
#include "support/X11Client.h"
#include "support/Xvfb.h"

using namespace testsupport;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The prefix stays writable, as in the player's own folder or for root: the game could write there, and
// must not.
TEST(Install, TheInstalledGameRunsFromAnotherFolderAndWritesNothingInsideItsPrefixThoughItMay) {
    TempDir root, elsewhere, user;
    const fs::path prefix = root.path() / "prefix";
    const ProgramResult install =
        runProgram(CMAKE_PROGRAM, {"--install", ORVEL_BINARY_DIR, "--prefix", prefix.string()}, root.path(), {},
                   std::chrono::seconds(300));
    ASSERT_EQ(install.exitCode, 0) << install.out << install.error;
    for (const char* file : {"games/halvo", "share/halvo/missions/default.as",
                             "share/halvo/terrains/default/default.hff", "share/halvo/shaders/glsl",
                             "share/applications/halvo.desktop", "share/icons/hicolor/scalable/apps/halvo.svg"}) {
        EXPECT_TRUE(fs::exists(prefix / file)) << file;
    }
    // It runs on the compiled shaders alone.
    for (const char* file : {"share/halvo/tools", "share/halvo/assets"}) {
        EXPECT_FALSE(fs::exists(prefix / file)) << file;
    }
    const FolderSnapshot before = snapshotOf(prefix);

    Xvfb xvfb{1280, 720};
    ASSERT_TRUE(xvfb.running());
    X11Client x11;
    ASSERT_TRUE(x11.connected());
    RunningProgram game(prefix / "games" / "halvo", {}, elsewhere.path(),
                        {{"HALVO_STARTUP_REPORT", "1"}, {"XDG_DATA_HOME", user.path().string()}});
    ASSERT_TRUE(game.started());
    const Window window = x11.waitForWindow("halvo", 60s);
    ASSERT_NE(window, 0u) << game.error();
    EXPECT_TRUE(game.waitForError("first frame with everything the mission created drawn", 180s)) << game.error();
    ASSERT_TRUE(x11.requestClose(window));
    EXPECT_EQ(game.wait(60s), 0) << game.error();

    EXPECT_EQ(game.error().find(" warning "), std::string::npos) << game.error();
    EXPECT_EQ(writtenBetween(before, snapshotOf(prefix)), "") << "nothing inside the prefix was written";
    EXPECT_TRUE(fs::exists(user.path() / "halvo" / "halvo.log"));
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

// Makes the Debian package of this build folder in `packages`; its path.
fs::path makePackage(const TempDir& packages) {
    const ProgramResult cpack = runProgram(
        CPACK_PROGRAM,
        {"--config", std::string(ORVEL_BINARY_DIR) + "/CPackConfig.cmake", "-G", "DEB", "-B", packages.path().string()},
        packages.path(), {}, std::chrono::seconds(600));
    EXPECT_EQ(cpack.exitCode, 0) << cpack.out << cpack.error;
    for (const auto& entry : fs::directory_iterator(packages.path())) {
        if (entry.path().extension() == ".deb") return entry.path();
    }
    ADD_FAILURE() << "no package: " << cpack.out;
    return {};
}

TEST(Install, TheDebianPackageDeclaresItsDependenciesAndCarriesTheGameItsDataAndItsMenuEntry) {
    TempDir packages;
    const fs::path deb = makePackage(packages);
    ASSERT_FALSE(deb.empty());

    const ProgramResult depends = runProgram("/usr/bin/dpkg-deb", {"-f", deb.string(), "Depends"}, packages.path());
    ASSERT_EQ(depends.exitCode, 0) << depends.error;
    for (const char* package : {"libsdl2-2.0-0", "libepoxy0", "libc6", "libstdc++6", "libgl1-mesa-dri"}) {
        EXPECT_NE(depends.out.find(package), std::string::npos) << package << " in " << depends.out;
    }
    const ProgramResult name = runProgram("/usr/bin/dpkg-deb", {"-f", deb.string(), "Package"}, packages.path());
    EXPECT_EQ(name.out, "halvo\n");
    const ProgramResult description =
        runProgram("/usr/bin/dpkg-deb", {"-f", deb.string(), "Description"}, packages.path());
    EXPECT_GE(std::count(description.out.begin(), description.out.end(), '\n'), 2)
        << "a summary and more: " << description.out;
    const ProgramResult maintainer =
        runProgram("/usr/bin/dpkg-deb", {"-f", deb.string(), "Maintainer"}, packages.path());
    EXPECT_EQ(maintainer.out, std::string(HALVO_PACKAGE_MAINTAINER) + "\n");

    // The program as shipped has no debug information.
    const fs::path unpacked = packages.path() / "unpacked";
    ASSERT_EQ(runProgram("/usr/bin/dpkg-deb", {"-x", deb.string(), unpacked.string()}, packages.path()).exitCode, 0);
    const ProgramResult sections =
        runProgram("/usr/bin/readelf", {"-S", (unpacked / "usr/games/halvo").string()}, packages.path());
    ASSERT_EQ(sections.exitCode, 0) << sections.error;
    EXPECT_EQ(sections.out.find(".debug_info"), std::string::npos) << sections.out;

    const ProgramResult contents = runProgram("/usr/bin/dpkg-deb", {"-c", deb.string()}, packages.path());
    ASSERT_EQ(contents.exitCode, 0) << contents.error;
    for (const char* file :
         {"./usr/games/halvo", "./usr/share/halvo/missions/default.as", "./usr/share/applications/halvo.desktop",
          "./usr/share/icons/hicolor/scalable/apps/halvo.svg", "./usr/share/man/man6/halvo.6.gz",
          "./usr/share/doc/halvo/copyright", "./usr/share/doc/halvo/changelog.gz"}) {
        EXPECT_NE(contents.out.find(file), std::string::npos) << file;
    }
}

// Debian's package checker finds nothing to warn of. The one thing it may find is the maintainer's
// address when the build keeps its default, which names no real host: a packager sets
// HALVO_PACKAGE_MAINTAINER to one that does.
TEST(Install, TheDebianPackagePassesLintianWithoutErrorsOrWarnings) {
    TempDir packages;
    const fs::path deb = makePackage(packages);
    ASSERT_FALSE(deb.empty());
    std::vector<std::string> arguments{"--no-tag-display-limit"};
    if (std::string(HALVO_PACKAGE_MAINTAINER).ends_with("@localhost>")) {
        arguments.insert(arguments.end(), {"--suppress-tags", "bogus-mail-host,bogus-mail-host-in-debian-changelog"});
    }
    arguments.push_back(deb.string());
    const ProgramResult lintian =
        runProgram("/usr/bin/lintian", arguments, packages.path(), {}, std::chrono::seconds(600));
    EXPECT_EQ(lintian.exitCode, 0) << lintian.out << lintian.error;
    EXPECT_EQ(lintian.out, "") << "every error and warning lintian found";
}

}  // namespace
