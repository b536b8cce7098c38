// The game's command line: every option's good and bad forms, what is printed where, and the exit codes.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Parses `words` as main would receive them, with the program's name put first as argv[0], so a
// test lists only what follows it. The pointers are collected after the insertion, because
// inserting moves the strings. They point into `words`, which lives until the function returns.
CommandLine parse(std::vector<std::string> words) {
    words.insert(words.begin(), "halvo");
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    return parseCommandLine(int(argv.size()), argv.data());
}

// One command line that must be refused. `words` leaves out the program's name, which parse()
// adds. `why` is matched as a substring, so the rest of the message may be reworded freely.
struct Rejected {
    std::vector<std::string> words;
    const char* why;  // a part of the message
};

class CommandLineRejects : public testing::TestWithParam<Rejected> {};

TEST_P(CommandLineRejects, SaysWhyAndShowsTheUsageOnStandardErrorAndExitsWithTwo) {
    const CommandLine line = parse(GetParam().words);
    // An assertion that ends the test here, because the next line dereferences the optional and
    // must not do so when it is empty.
    ASSERT_TRUE(line.exitCode.has_value());
    EXPECT_EQ(*line.exitCode, CommandLine::kExitUsage);
    // A refusal leaves standard output empty, so whoever pipes it gets no usage text mixed into
    // their data.
    EXPECT_TRUE(line.out.empty());
    EXPECT_NE(line.error.find(GetParam().why), std::string::npos) << line.error;
    EXPECT_NE(line.error.find("--mission"), std::string::npos) << "the usage follows the reason: " << line.error;
}

// Besides malformed values, the cases hold well-formed ones that are out of range: 10x10 is too
// small and 99999x600 too large, while 64x16384 is accepted further down. The seed
// 18446744073709551616 is 2^64, one more than a uint64_t holds. Tick 0 is refused because the
// count starts from 1. An option that lacks its value must be named in the message.
INSTANTIATE_TEST_SUITE_P(
    BadOptionsAndValues, CommandLineRejects,
    testing::Values(
        Rejected{{"--frobnicate"}, "--frobnicate"}, Rejected{{"extra"}, "extra"},
        Rejected{{"--size", "800"}, "WIDTHxHEIGHT"}, Rejected{{"--size", "800x"}, "WIDTHxHEIGHT"},
        Rejected{{"--size", "x600"}, "WIDTHxHEIGHT"}, Rejected{{"--size", "800x600x2"}, "WIDTHxHEIGHT"},
        Rejected{{"--size", "-800x600"}, "WIDTHxHEIGHT"}, Rejected{{"--size", "10x10"}, "WIDTHxHEIGHT"},
        Rejected{{"--size", "99999x600"}, "WIDTHxHEIGHT"}, Rejected{{"--size", "800X600"}, "WIDTHxHEIGHT"},
        Rejected{{"--msaa", "3"}, "3"}, Rejected{{"--msaa", "16"}, "16"}, Rejected{{"--msaa", "two"}, "two"},
        Rejected{{"--msaa"}, "--msaa"}, Rejected{{"--mission"}, "--mission"}, Rejected{{"--data"}, "--data"},
        Rejected{{"--trace"}, "--trace"}, Rejected{{"--fullscreen=maybe"}, "maybe"}, Rejected{{"--seed"}, "--seed"},
        Rejected{{"--seed", "-1"}, "-1"}, Rejected{{"--seed", "12x"}, "12x"},
        Rejected{{"--seed", "18446744073709551616"}, "18446744073709551616"}, Rejected{{"--ticks"}, "--ticks"},
        Rejected{{"--ticks", "0"}, "from 1"}, Rejected{{"--ticks", "-5"}, "-5"}, Rejected{{"--ticks", "3s"}, "3s"},
        Rejected{{"--commands"}, "--commands"}, Rejected{{"--headless=maybe"}, "maybe"}));

// One command line that must be accepted, with the complete options it gives, so that a change to
// an option the words do not mention is noticed too.
struct Accepted {
    std::vector<std::string> words;
    CommandLineOptions want;
};

// Builds the expected options from the defaults, so a case states only what differs from them. The
// parameter is a plain function pointer, which a lambda converts to only as long as it captures
// nothing.
CommandLineOptions with(void (*change)(CommandLineOptions&)) {
    CommandLineOptions options;
    change(options);
    return options;
}

class CommandLineAccepts : public testing::TestWithParam<Accepted> {};

// Compares field by field, so a field added to CommandLineOptions goes unchecked until it gets a
// line here. sizeGiven is left out, since the --size cases below do not set it in `want`; it has a
// test of its own.
TEST_P(CommandLineAccepts, GivesTheOptionsAndLetsTheGameStart) {
    const CommandLine line = parse(GetParam().words);
    // An empty exit code is the sign that the game should go on and start. Help and version also
    // parse well, but they set one.
    EXPECT_FALSE(line.exitCode.has_value()) << line.error;
    EXPECT_TRUE(line.out.empty());
    EXPECT_TRUE(line.error.empty());
    const CommandLineOptions& got = line.options;
    const CommandLineOptions& want = GetParam().want;
    EXPECT_EQ(got.mission, want.mission);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.fullscreen, want.fullscreen);
    EXPECT_EQ(got.multisample, want.multisample);
    EXPECT_EQ(got.multisampleGiven, want.multisampleGiven);
    EXPECT_EQ(got.dataFolder, want.dataFolder);
    EXPECT_EQ(got.traceFile, want.traceFile);
    EXPECT_EQ(got.seed, want.seed);
    EXPECT_EQ(got.headless, want.headless);
    EXPECT_EQ(got.lastTick, want.lastTick);
    EXPECT_EQ(got.commandFile, want.commandFile);
}

// Values are given both as a word of their own and after an equals sign, and both forms must give
// the same result. The edges are here as well: 18446744073709551615 is UINT64_MAX, the largest
// seed, and 1 is the lowest tick. --msaa 0 is a choice like any other, so it sets
// multisampleGiven.
INSTANTIATE_TEST_SUITE_P(
    GoodOptions, CommandLineAccepts,
    testing::Values(
        Accepted{{}, CommandLineOptions{}},
        Accepted{{"--mission", "soldiers"}, with([](CommandLineOptions& o) { o.mission = "soldiers"; })},
        Accepted{{"--mission=../my/raid.as"}, with([](CommandLineOptions& o) { o.mission = "../my/raid.as"; })},
        Accepted{{"--size", "800x600"}, with([](CommandLineOptions& o) { o.width = 800, o.height = 600; })},
        Accepted{{"--size", "64x16384"}, with([](CommandLineOptions& o) { o.width = 64, o.height = 16384; })},
        Accepted{{"--fullscreen"}, with([](CommandLineOptions& o) { o.fullscreen = true; })},
        Accepted{{"--msaa", "0"}, with([](CommandLineOptions& o) { o.multisample = 0, o.multisampleGiven = true; })},
        Accepted{{"--msaa", "4"}, with([](CommandLineOptions& o) { o.multisample = 4, o.multisampleGiven = true; })},
        Accepted{{"--msaa=8"}, with([](CommandLineOptions& o) { o.multisample = 8, o.multisampleGiven = true; })},
        Accepted{{"--data", "/opt/halvo"}, with([](CommandLineOptions& o) { o.dataFolder = "/opt/halvo"; })},
        Accepted{{"--seed", "0"}, with([](CommandLineOptions& o) { o.seed = 0; })},
        Accepted{{"--seed=18446744073709551615"}, with([](CommandLineOptions& o) { o.seed = UINT64_MAX; })},
        Accepted{{"--headless"}, with([](CommandLineOptions& o) { o.headless = true; })},
        Accepted{{"--ticks", "1"}, with([](CommandLineOptions& o) { o.lastTick = 1; })},
        Accepted{{"--headless", "--ticks=1800", "--commands", "orders.txt", "--seed", "3"},
                 with([](CommandLineOptions& o) {
                     // The two ways of writing a value are mixed in one command line, and each
                     // option must still find its own.
                     o.headless = true, o.lastTick = 1800, o.commandFile = "orders.txt", o.seed = 3;
                 })},
        Accepted{{"--trace", "run.json", "--msaa", "2", "--size", "1920x1080"}, with([](CommandLineOptions& o) {
                     // --msaa 2 asks for the default count, so `multisample` needs no change here
                     // and only multisampleGiven differs.
                     o.traceFile = "run.json", o.width = 1920, o.height = 1080, o.multisampleGiven = true;
                 })}));

TEST(CommandLine, DefaultsToTwoSamplesPerPixelAndTheDesignWindow) {
    // Without words argc is 1, as when the game is started by its bare name.
    const CommandLineOptions options = parse({}).options;
    EXPECT_EQ(options.multisample, 2u);
    EXPECT_FALSE(options.multisampleGiven) << "the renderer may choose";
    EXPECT_EQ(options.width, 1280u);
    EXPECT_EQ(options.height, 720u);
}

// The player's settings give the window and the samples unless these were given.
TEST(CommandLine, SaysWhetherTheWindowsSizeAndTheSamplesWereGiven) {
    const CommandLineOptions none = parse({}).options;
    EXPECT_FALSE(none.sizeGiven);
    EXPECT_FALSE(none.multisampleGiven);
    const CommandLineOptions both = parse({"--size", "800x600", "--msaa", "2"}).options;
    EXPECT_TRUE(both.sizeGiven);
    EXPECT_TRUE(both.multisampleGiven) << "even the default's value, given, is the command line's";
}

// Help sets an exit code although nothing went wrong, which keeps the game from starting. Its text
// goes to standard output, where a refusal's usage goes to standard error.
TEST(CommandLine, HelpPrintsEveryOptionOnStandardOutputAndExitsWithZero) {
    for (const char* help : {"--help", "-h"}) {
        const CommandLine line = parse({help});
        ASSERT_TRUE(line.exitCode.has_value());
        EXPECT_EQ(*line.exitCode, CommandLine::kExitSuccess);
        EXPECT_TRUE(line.error.empty());
        // This list is kept by hand: a new option is checked for in the help only once it is added
        // here.
        for (const char* option : {"--mission", "--size", "--fullscreen", "--msaa", "--data", "--trace", "--seed",
                                   "--headless", "--ticks", "--commands", "--version", "--help"}) {
            EXPECT_NE(line.out.find(option), std::string::npos) << option << " is missing from\n" << line.out;
        }
    }
}

// CLI11 prints a validator's description after the type name ("--seed N:N"); each value is named once.
TEST(CommandLine, HelpNamesEachValueOnce) {
    const std::string help = parse({"--help"}).out;
    // The space after each value is part of the check: "--seed N:N" contains "--seed N" but not
    // "--seed N ".
    for (const char* value : {"--size WIDTHxHEIGHT ", "--seed N ", "--ticks N ", "--data DIR ", "--commands FILE "}) {
        EXPECT_NE(help.find(value), std::string::npos) << value << " is missing from\n" << help;
    }
    // Searches the whole help text, so an option that the list above leaves out is caught as well
    // when it repeats its value.
    for (const char* twice : {"WIDTHxHEIGHT:", "N:N", "DIR:", "FILE:"}) {
        EXPECT_EQ(help.find(twice), std::string::npos) << twice << " in\n" << help;
    }
}

TEST(CommandLine, VersionPrintsTheGamesNameAndVersionAndExitsWithZero) {
    const CommandLine line = parse({"--version"});
    ASSERT_TRUE(line.exitCode.has_value());
    EXPECT_EQ(*line.exitCode, CommandLine::kExitSuccess);
    EXPECT_EQ(line.out, std::string("halvo ") + gameVersion() + "\n");
    // With an empty version the comparison above would still hold, both sides being "halvo " and a
    // line break.
    EXPECT_FALSE(std::string(gameVersion()).empty());
}

// Without --seed each game gets a seed of its own from the clock; with it, always that one.
TEST(CommandLine, TheSeedIsTheCommandLinesElseTheClocks) {
    const auto now = std::chrono::system_clock::now();
    const CommandLineOptions clock = parse({}).options;
    // The time is passed in, so the test needs no waiting. Two starts a single microsecond apart
    // must get different seeds, so gameSeed must not round the time to anything coarser.
    EXPECT_NE(gameSeed(clock, now), gameSeed(clock, now + std::chrono::microseconds(1)));
    const CommandLineOptions given = parse({"--seed", "7"}).options;
    EXPECT_EQ(gameSeed(given, now), 7u);
    // An hour's difference must not show, which proves that the clock is not mixed into a given
    // seed.
    EXPECT_EQ(gameSeed(given, now + std::chrono::hours(1)), 7u);
}

// Either sign is enough alone: raid.as has only the extension, ./raid only the folder. A word with
// neither, such as night-raid, is a mission's name.
TEST(CommandLine, AMissionIsAPathWhenItHasAFolderOrTheScriptExtension) {
    EXPECT_FALSE(missionIsPath("default"));
    EXPECT_FALSE(missionIsPath("night-raid"));
    EXPECT_TRUE(missionIsPath("raid.as"));
    EXPECT_TRUE(missionIsPath("./raid"));
    EXPECT_TRUE(missionIsPath("/home/me/raid.as"));
}

}  // namespace
