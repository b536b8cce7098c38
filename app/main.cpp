// Process entry: reads the command line, finds the game's data, its shaders, reads the command file
// and a display, and only then opens the log and hands over to the platform layer, which owns this
// thread (the message thread) and starts the application thread, whose result becomes the exit code. A
// headless game needs no display: it runs on this thread instead. A failure to open the window is
// reported the same way as a failure on the application thread: its message in the log, and a non-zero
// exit code. The log goes to standard error and to halvo.log in the folder the game writes to.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/GameData.h"
#include "app/ReplayRun.h"
#include "app/StartSettings.h"
#include "app/StartupReport.h"
#include "halvo/game/EngineContext.h"
#include "halvo/replay/ReplayFormat.h"
#include "halvo/sim/CommandFile.h"
#include "halvo/view/PlayerSettings.h"
#include "orvel/core/GameFolders.h"
#include "orvel/core/Log.h"
#include "orvel/platform/Platform.h"

namespace {

// The game could not start: its data or a display is missing.
constexpr int kExitCannotStart = 1;

std::filesystem::path executablePath(const char* argument0) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error && argument0 != nullptr) path = std::filesystem::absolute(argument0);
    return path;
}

// The data folder of a build tree when it may be written, else the user's folder (made if need be).
// Empty when neither can be written. An installed game's folders are never written, even where the
// player or root could: an uninstall would take the player's files with them.
std::filesystem::path writeFolder(const std::filesystem::path& data) {
    if (isBuildTree(data) && orvel::folderWritable(data)) return data;
    const std::filesystem::path user = orvel::userDataFolder("halvo");
    std::error_code error;
    if (user.empty() || (!std::filesystem::create_directories(user, error) && error)) return {};
    return user;
}

}  // namespace

int main(int argc, char** argv) {
    StartupReport::instance().stage("main entered");
    const CommandLine commandLine = parseCommandLine(argc, argv);
    if (commandLine.exitCode) {
        std::fputs(commandLine.out.c_str(), stdout);
        std::fputs(commandLine.error.c_str(), stderr);
        return *commandLine.exitCode;
    }
    CommandLineOptions options = commandLine.options;
    // Paths on the command line are the player's, relative to where the game was started.
    if (missionIsPath(options.mission)) options.mission = std::filesystem::absolute(options.mission).string();
    if (!options.traceFile.empty()) options.traceFile = std::filesystem::absolute(options.traceFile);
    if (!options.replayFile.empty()) options.replayFile = std::filesystem::absolute(options.replayFile);
    if (!options.recordFile.empty()) options.recordFile = std::filesystem::absolute(options.recordFile);
    // The whole command file is read before anything runs: a malformed line refuses the game.
    std::vector<halvo::Command> commands;
    if (!options.commandFile.empty()) {
        std::string why;
        std::optional<std::vector<halvo::Command>> read = halvo::readCommandFile(options.commandFile, why);
        if (!read) {
            std::fprintf(stderr, "halvo: --commands: %s\n", why.c_str());
            return CommandLine::kExitUsage;
        }
        commands = std::move(*read);
    }

    const GameDataSearch data =
        findGameData(options.dataFolder, std::filesystem::current_path(), executablePath(argc > 0 ? argv[0] : nullptr));
    if (!data.found) {
        std::fprintf(stderr, "halvo: the game's data (missions/ and shaders/glsl/) is not in %s\n",
                     listFolders(data.lookedIn).c_str());
        return kExitCannotStart;
    }
    if (!options.mission.empty()) {
        const std::filesystem::path mission = missionFile(*data.found, options.mission);
        std::error_code error;
        if (!std::filesystem::is_regular_file(mission, error)) {
            std::fprintf(stderr, "halvo: --mission: there is no mission file %s\n", mission.c_str());
            return CommandLine::kExitUsage;
        }
    }
    // Without its shaders the game would run on without ever drawing a thing. It compiles them only from
    // sources and only into a data folder it writes into (a build tree's).
    if (const std::vector<std::filesystem::path> missing = missingShaderBinaries(*data.found); !missing.empty()) {
        const bool hasSources = !halvo::EngineContext::computeAssetRoot(*data.found).empty();
        if (!hasSources || !(isBuildTree(*data.found) && orvel::folderWritable(*data.found))) {
            std::vector<std::filesystem::path> names;
            for (const std::filesystem::path& shader : missing) names.push_back(shader.filename());
            std::fprintf(stderr, "halvo: %s lacks the game's compiled shaders %s, and %s\n",
                         (*data.found / missing.front().parent_path()).c_str(), listFolders(names).c_str(),
                         hasSources ? "the game compiles shaders only into a build tree it may write"
                                    : "there are no shader sources to compile them from");
            return kExitCannotStart;
        }
    }
    orvel::PlatformContext& platform = orvel::PlatformContext::instance();
    std::string why;
    if (!options.headless && !platform.openDisplay(why)) {
        std::fprintf(stderr, "halvo: no display could be opened: %s\n", why.c_str());
        return kExitCannotStart;
    }
    const std::filesystem::path user = writeFolder(*data.found);
    if (user.empty()) {
        std::fprintf(stderr, "halvo: nowhere to write: neither %s nor the user's folder %s can be written\n",
                     data.found->c_str(), orvel::userDataFolder("halvo").c_str());
        return kExitCannotStart;
    }
    // The data's paths inside the game (missions/, tools/shaderc, shaders/glsl/) are relative to it.
    std::error_code error;
    std::filesystem::current_path(*data.found, error);
    if (error) {
        std::fprintf(stderr, "halvo: cannot enter the data folder %s: %s\n", data.found->c_str(),
                     error.message().c_str());
        return kExitCannotStart;
    }
    orvel::setGameFolders({*data.found, user});
    // A replay that this game does not play is refused before a window opens or a log is begun.
    if (!options.replayFile.empty()) {
        halvo::Replay replay;
        if (!readPlayableReplay(options.replayFile, replay, why)) {
            std::fprintf(stderr, "halvo: --replay: %s\n", why.c_str());
            return CommandLine::kExitUsage;
        }
    }

    orvel::openLogFile(user / orvel::kLogFileName);
    // A game without a window has no use for the player's settings.
    halvo::PlayerSettings settings;
    if (!options.headless) {
        settings = halvo::readPlayerSettings(halvo::defaultPlayerSettingsFile());
        options = withPlayerSettings(options, settings);
    }
    setGameOptions(options, std::move(commands), settings);
    platform.setStartFullscreen(options.fullscreen);
    int result = kExitCannotStart;
    try {
        result = options.headless ? headlessMain() : platform.run(argc, argv, applicationThreadMain);
    } catch (const std::exception& failure) {
        orvel::log(orvel::LogLevel::Error, failure.what());
    }
    // The log's last line says that the game ended by itself, however it was asked to.
    orvel::logf(orvel::LogLevel::Info, "The game ended with exit code %d", result);
    orvel::closeLogFile();
    return result;
}
