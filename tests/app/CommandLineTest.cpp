// The game's command line: every option's good and bad forms, what is printed where, and the exit codes.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CommandLine parse(std::vector<std::string> words) {
    words.insert(words.begin(), "halvo");
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    return parseCommandLine(int(argv.size()), argv.data());
}

struct Rejected {
    std::vector<std::string> words;
    const char* why;  // a part of the message
};

class CommandLineRejects : public testing::TestWithParam<Rejected> {};

TEST_P(CommandLineRejects, SaysWhyAndShowsTheUsageOnStandardErrorAndExitsWithTwo) {
    const CommandLine line = parse(GetParam().words);
    ASSERT_TRUE(line.exitCode.has_value());
    EXPECT_EQ(*line.exitCode, CommandLine::kExitUsage);
    EXPECT_TRUE(line.out.empty());
    EXPECT_NE(line.error.find(GetParam().why), std::string::npos) << line.error;
    EXPECT_NE(line.error.find("--mission"), std::string::npos) << "the usage follows the reason: " << line.error;
}

INSTANTIATE_TEST_SUITE_P(
    BadOptionsAndValues, CommandLineRejects,
    testing::Values(Rejected{{"--frobnicate"}, "--frobnicate"}, Rejected{{"extra"}, "extra"},
                    Rejected{{"--size", "800"}, "WIDTHxHEIGHT"}, Rejected{{"--size", "800x"}, "WIDTHxHEIGHT"},
                    Rejected{{"--size", "x600"}, "WIDTHxHEIGHT"}, Rejected{{"--size", "800x600x2"}, "WIDTHxHEIGHT"},
                    Rejected{{"--size", "-800x600"}, "WIDTHxHEIGHT"}, Rejected{{"--size", "10x10"}, "WIDTHxHEIGHT"},
                    Rejected{{"--size", "99999x600"}, "WIDTHxHEIGHT"}, Rejected{{"--size", "800X600"}, "WIDTHxHEIGHT"},
                    Rejected{{"--msaa", "3"}, "3"}, Rejected{{"--msaa", "16"}, "16"},
                    Rejected{{"--msaa", "two"}, "two"}, Rejected{{"--msaa"}, "--msaa"},
                    Rejected{{"--mission"}, "--mission"}, Rejected{{"--data"}, "--data"},
                    Rejected{{"--trace"}, "--trace"}, Rejected{{"--fullscreen=maybe"}, "maybe"}));

struct Accepted {
    std::vector<std::string> words;
    CommandLineOptions want;
};

CommandLineOptions with(void (*change)(CommandLineOptions&)) {
    CommandLineOptions options;
    change(options);
    return options;
}

class CommandLineAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(CommandLineAccepts, GivesTheOptionsAndLetsTheGameStart) {
    const CommandLine line = parse(GetParam().words);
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
    EXPECT_EQ(got.dataFolder, want.dataFolder);
    EXPECT_EQ(got.traceFile, want.traceFile);
}

INSTANTIATE_TEST_SUITE_P(
    GoodOptions, CommandLineAccepts,
    testing::Values(
        Accepted{{}, CommandLineOptions{}},
        Accepted{{"--mission", "soldiers"}, with([](CommandLineOptions& o) { o.mission = "soldiers"; })},
        Accepted{{"--mission=../my/raid.as"}, with([](CommandLineOptions& o) { o.mission = "../my/raid.as"; })},
        Accepted{{"--size", "800x600"}, with([](CommandLineOptions& o) { o.width = 800, o.height = 600; })},
        Accepted{{"--size", "64x16384"}, with([](CommandLineOptions& o) { o.width = 64, o.height = 16384; })},
        Accepted{{"--fullscreen"}, with([](CommandLineOptions& o) { o.fullscreen = true; })},
        Accepted{{"--msaa", "0"}, with([](CommandLineOptions& o) { o.multisample = 0; })},
        Accepted{{"--msaa", "4"}, with([](CommandLineOptions& o) { o.multisample = 4; })},
        Accepted{{"--msaa=8"}, with([](CommandLineOptions& o) { o.multisample = 8; })},
        Accepted{{"--data", "/opt/halvo"}, with([](CommandLineOptions& o) { o.dataFolder = "/opt/halvo"; })},
        Accepted{{"--trace", "run.json", "--msaa", "2", "--size", "1920x1080"},
                 with([](CommandLineOptions& o) { o.traceFile = "run.json", o.width = 1920, o.height = 1080; })}));

TEST(CommandLine, DefaultsToTwoSamplesPerPixelAndTheDesignWindow) {
    const CommandLineOptions options = parse({}).options;
    EXPECT_EQ(options.multisample, 2u);
    EXPECT_EQ(options.width, 1280u);
    EXPECT_EQ(options.height, 720u);
}

TEST(CommandLine, HelpPrintsEveryOptionOnStandardOutputAndExitsWithZero) {
    for (const char* help : {"--help", "-h"}) {
        const CommandLine line = parse({help});
        ASSERT_TRUE(line.exitCode.has_value());
        EXPECT_EQ(*line.exitCode, CommandLine::kExitSuccess);
        EXPECT_TRUE(line.error.empty());
        for (const char* option :
             {"--mission", "--size", "--fullscreen", "--msaa", "--data", "--trace", "--version", "--help"}) {
            EXPECT_NE(line.out.find(option), std::string::npos) << option << " is missing from\n" << line.out;
        }
    }
}

TEST(CommandLine, HelpNamesEachValueOnce) {
    const std::string help = parse({"--help"}).out;
    EXPECT_NE(help.find("--size WIDTHxHEIGHT "), std::string::npos) << help;
    EXPECT_EQ(help.find("WIDTHxHEIGHT:"), std::string::npos) << help;
}

TEST(CommandLine, VersionPrintsTheGamesNameAndVersionAndExitsWithZero) {
    const CommandLine line = parse({"--version"});
    ASSERT_TRUE(line.exitCode.has_value());
    EXPECT_EQ(*line.exitCode, CommandLine::kExitSuccess);
    EXPECT_EQ(line.out, std::string("halvo ") + gameVersion() + "\n");
    EXPECT_FALSE(std::string(gameVersion()).empty());
}

TEST(CommandLine, AMissionIsAPathWhenItHasAFolderOrTheScriptExtension) {
    EXPECT_FALSE(missionIsPath("default"));
    EXPECT_FALSE(missionIsPath("night-raid"));
    EXPECT_TRUE(missionIsPath("raid.as"));
    EXPECT_TRUE(missionIsPath("./raid"));
    EXPECT_TRUE(missionIsPath("/home/me/raid.as"));
}

}  // namespace
