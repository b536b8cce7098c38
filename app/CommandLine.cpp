/*
 * Turns the program's arguments into a CommandLine value and answers two questions about the
 * result: whether a mission is a path and which seed a game gets. CLI11 writes the plain options
 * straight into the result. The size, the seed and the tick count arrive as text instead: a
 * validator checks them during parsing, and the same function converts them afterwards, so check
 * and value agree. Help, version and errors return early with an exit code and the text to print,
 * before any of that conversion.
 */
#include "app/CommandLine.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <sstream>

namespace {

// The window sizes the game accepts, in pixels on each side.
constexpr uint32_t kMinimumSide = 64;
// Both limits are themselves accepted: 64x64 and 16384x16384 are valid sizes.
constexpr uint32_t kMaximumSide = 16384;

// "WIDTHxHEIGHT" into its two sides; false unless both are whole numbers within the limits.
bool parseSize(const std::string& text, uint32_t& width, uint32_t& height) {
    const size_t cross = text.find('x');
    // Both sides must have text: "x720" has its cross at 0, and in "1280x" nothing follows the
    // cross. The letter must be a small x.
    if (cross == std::string::npos || cross == 0 || cross + 1 == text.size()) return false;
    auto side = [](const char* first, const char* last, uint32_t& value) {
        // from_chars takes no leading space or sign and stops at the first character that is not a
        // digit, so "720p" fails because end falls short of last. A number too large for 32 bits
        // comes back as an error.
        const auto [end, error] = std::from_chars(first, last, value);
        return error == std::errc() && end == last && value >= kMinimumSide && value <= kMaximumSide;
    };
    const char* begin = text.data();
    // The width may already be written when the height turns out wrong, as in "1280x10", so the
    // two values count for something just when this returns true.
    return side(begin, begin + cross, width) && side(begin + cross + 1, begin + text.size(), height);
}

// A seed: a whole number from 0 to 2^64 - 1, digits only. CLI11 itself wraps "-1" and overflows round.
bool parseSeed(const std::string& text, uint64_t& seed) {
    const char* end = text.data() + text.size();
    // The empty test comes first because the next ones read the first character.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    const auto [last, error] = std::from_chars(text.data(), end, seed);
    // Both halves are needed: the error catches 18446744073709551616, one above the largest seed,
    // and the end test catches "12ab", which would otherwise read as 12.
    return error == std::errc() && last == end;
}

// A number of ticks to run: a whole number from 1, digits only.
bool parseTicks(const std::string& text, uint64_t& ticks) { return parseSeed(text, ticks) && ticks > 0; }

}  // namespace

const char* gameVersion() { return HALVO_VERSION; }

bool missionIsPath(const std::string& mission) {
    const std::filesystem::path path(mission);
    // "raid" is a name, while "raid.as" and "maps/raid" are paths. The extension is compared with
    // its case, so "raid.AS" without a folder counts as a name.
    return path.has_parent_path() || path.extension() == ".as";
}

uint64_t gameSeed(const CommandLineOptions& options, std::chrono::system_clock::time_point now) {
    // Tests whether a seed is present, not its value, so --seed 0 is used as given.
    if (options.seed) return *options.seed;
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count());
}

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    // CLI11 keeps references to these fields and to the local strings below and fills them during
    // parse, so they all have to live until it returns.
    CommandLineOptions& options = result.options;
    CLI::App app{"halvo: a real-time tactics game", "halvo"};
    app.set_version_flag("--version", std::string("halvo ") + gameVersion());
    app.add_option("--mission", options.mission,
                   "The mission to play: a name from the data's missions/ folder or the path of an .as file "
                   "(default: the default mission)");
    std::string size;
    // The validator has no description of its own: CLI11 would print it after the type name, which already
    // says WIDTHxHEIGHT.
    app.add_option("--size", size, "The window's size in pixels (default: 1280x720)")
        ->type_name("WIDTHxHEIGHT")
        ->check(CLI::Validator(
            [](std::string& text) {
                // A validator reports success with an empty string and failure with the message.
                // The numbers read here are thrown away; the text is converted again after
                // parsing.
                uint32_t width = 0, height = 0;
                if (parseSize(text, width, height)) return std::string();
                return "expected WIDTHxHEIGHT with each side from " + std::to_string(kMinimumSide) + " to " +
                       std::to_string(kMaximumSide) + ", got '" + text + "'";
            },
            "", "window size"));
    app.add_flag("--fullscreen", options.fullscreen, "Start in full screen (desktop resolution)");
    // The option is kept so that its count can be asked later: the value alone cannot tell --msaa
    // 2 from the default of 2.
    CLI::Option* msaa =
        app.add_option("--msaa", options.multisample,
                       "Samples per pixel for anti-aliasing (default: the settings', else 2; 0 on a software renderer)")
            ->check(CLI::IsMember({0u, 2u, 4u, 8u}));
    app.add_option("--data", options.dataFolder, "The folder holding the game's data (default: beside the executable)")
        ->type_name("DIR");
    app.add_option("--trace", options.traceFile,
                   "Write what the profiler recorded to FILE at exit, as a Chrome trace (opens in Perfetto)")
        ->type_name("FILE");
    std::string seed;
    app.add_option("--seed", seed,
                   "The seed of the simulation's random numbers: the same seed and orders play the same game "
                   "(default: from the clock; the log names it)")
        ->type_name("N")
        ->check(CLI::Validator(
            [](std::string& text) {
                uint64_t value = 0;
                if (parseSeed(text, value)) return std::string();
                return "expected a whole number from 0 to 18446744073709551615, got '" + text + "'";
            },
            "", "N"));

    app.add_flag("--headless", options.headless,
                 "Run the simulation alone, with no window and no display, as fast as it goes, until the mission "
                 "ends or --ticks; the last line on standard output is \"tick T hash H result R\"");
    std::string ticks;
    app.add_option("--ticks", ticks,
                   "End the game after tick N, printing \"tick N hash H result R\" on standard output (windowed too)")
        ->type_name("N")
        ->check(CLI::Validator(
            [](std::string& text) {
                uint64_t value = 0;
                if (parseTicks(text, value)) return std::string();
                return "expected a whole number of ticks from 1, got '" + text + "'";
            },
            "", "N"));
    app.add_option("--commands", options.commandFile,
                   "The player's commands from FILE, one a line with its tick (the README shows the form)")
        ->type_name("FILE");
    app.add_option("--replay", options.replayFile,
                   "Watch the replay FILE; with --headless, check it: replay it as fast as it goes and compare every "
                   "hash it recorded (exit 3 at the first difference, 2 when it is refused)")
        ->type_name("FILE");
    app.add_option("--record", options.recordFile, "Write the game's replay to FILE instead of a new file in replays/")
        ->type_name("FILE");

    try {
        // CLI11 reports help, version and errors alike by throwing. The help and version
        // exceptions derive from ParseError, so their handlers must stand before the general one,
        // or both would end as usage errors.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        result.out = app.help();
        result.exitCode = CommandLine::kExitSuccess;
        return result;
    } catch (const CLI::CallForVersion& version) {
        result.out = std::string(version.what()) + "\n";
        result.exitCode = CommandLine::kExitSuccess;
        return result;
    } catch (const CLI::ParseError& error) {
        result.error = std::string("halvo: ") + error.what() + "\n\n" + app.help();
        result.exitCode = CommandLine::kExitUsage;
        return result;
    }
    // An empty string means that --size was not given and leaves the default width and height.
    // Text that gets here has passed the validator, so the conversion succeeds.
    if (!size.empty()) options.sizeGiven = parseSize(size, options.width, options.height);
    options.multisampleGiven = msaa->count() > 0;
    uint64_t seedValue = 0;
    if (!seed.empty() && parseSeed(seed, seedValue)) options.seed = seedValue;
    uint64_t tickCount = 0;
    // Without --ticks lastTick stays empty, which means no limit; 0 cannot stand for that, since
    // parseTicks refuses it.
    if (!ticks.empty() && parseTicks(ticks, tickCount)) options.lastTick = tickCount;
    return result;
}
