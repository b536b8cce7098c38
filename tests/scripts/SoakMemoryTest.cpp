// The soak's memory verdict (scripts/soak-memory.sh) on recorded series of resident memory: a run that
// only swings passes, a run that leaks a few megabytes a minute fails.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "orvel/assets/ShaderProcessRunner.h"
#include "support/TempDir.h"

namespace {

const std::filesystem::path kVerdict = std::filesystem::path(ORVEL_SOURCE_DIR) / "scripts" / "soak-memory.sh";
// scripts/soak.sh samples every two seconds and judges from one minute on.
constexpr int kSampleSeconds = 2;
constexpr int kJudgedFrom = 60;
constexpr double kKilobytesPerMegabyte = 1024.0;
constexpr size_t kLastSamples = 3;

struct Sample {
    int seconds;
    double megabytes;
};

// A seven-minute run as one of the sanitized game was recorded: start-up climbs to 408 MB at 20 s, a
// dip down to 365 MB around the first minute, then memory swings between 380 and 405 MB to the end
// without growing, ending at 403 MB. `leakPerMinute` megabytes a minute are added from the first minute on.
// Without `dip`, memory stays at 392.5 MB (and its jitter) from 20 s on.
std::vector<Sample> recordedRun(double leakPerMinute, int endSeconds = 420, bool dip = true) {
    std::vector<Sample> samples;
    for (int t = 0; t <= endSeconds; t += kSampleSeconds) {
        double megabytes = 0.0;
        if (t < 20) {
            megabytes = 100.0 + 15.4 * t;
        } else if (!dip) {
            megabytes = 392.5 + double((t * 7919) % 5) - 2.0;
        } else if (t < 56) {
            megabytes = 408.0;
        } else if (t <= 66) {
            megabytes = 365.0;
        } else {
            // A swing of 11 MB either way over about four minutes, and a jitter of a few MB.
            megabytes = 392.5 + 11.0 * std::sin((t - 66) / 37.0) + double((t * 7919) % 5) - 2.0;
        }
        if (t >= kJudgedFrom) megabytes += leakPerMinute * (t - kJudgedFrom) / 60.0;
        samples.push_back({t, megabytes});
    }
    // The last samples, 10.4% above the dip.
    for (size_t i = samples.size() - kLastSamples; dip && i < samples.size(); ++i) {
        samples[i].megabytes = 403.0 + leakPerMinute * (samples[i].seconds - kJudgedFrom) / 60.0;
    }
    return samples;
}

struct Verdict {
    int exitCode;
    std::string output;
};

Verdict judge(const std::vector<Sample>& samples, int from, int to) {
    testsupport::TempDir directory;
    const std::filesystem::path file = directory.path() / "rss";
    {
        std::ofstream out(file);
        for (const Sample& s : samples) out << s.seconds << ' ' << long(s.megabytes * kKilobytesPerMegabyte) << '\n';
    }
    Verdict verdict;
    verdict.exitCode = orvel::runProcess(
        "/bin/bash", {kVerdict.string(), file.string(), std::to_string(from), std::to_string(to)}, verdict.output);
    return verdict;
}

TEST(SoakMemory, ARunThatSwingsAfterADipPassesAndALeakOfAFewMegabytesAMinuteFails) {
    struct Case {
        const char* name;
        double leakPerMinute;
        bool dip;
        int expectedExit;
    };
    const Case cases[] = {
        {"the recorded run (the end 10.4% above the dip)", 0.0, true, 0},
        {"the same run leaking 4 MB a minute", 4.0, true, 1},
        {"the same run leaking 8 MB a minute", 8.0, true, 1},
        {"a run without swings (the end 6% above the first minute) leaking 4 MB a minute", 4.0, false, 1},
    };
    for (const Case& c : cases) {
        const std::vector<Sample> samples = recordedRun(c.leakPerMinute, 420, c.dip);
        const Verdict verdict = judge(samples, kJudgedFrom, samples.back().seconds);
        EXPECT_EQ(verdict.exitCode, c.expectedExit) << c.name << "\n" << verdict.output;
    }
}

TEST(SoakMemory, AShortRunFailsOnlyOnLargeGrowth) {
    // The test command's one-minute soak is judged from half-way: a swing of a few percent passes there,
    // memory that climbs by a tenth fails.
    struct Case {
        const char* name;
        double climb;  // megabytes over the judged half
        int expectedExit;
    };
    const Case cases[] = {{"5% more at the end", 20.0, 0}, {"12% more at the end", 48.0, 1}};
    for (const Case& c : cases) {
        std::vector<Sample> samples;
        for (int t = 0; t <= 60; t += kSampleSeconds) {
            samples.push_back({t, t < 30 ? 400.0 : 400.0 + c.climb * (t - 30) / 30.0});
        }
        const Verdict verdict = judge(samples, 30, 60);
        EXPECT_EQ(verdict.exitCode, c.expectedExit) << c.name << "\n" << verdict.output;
    }
}

TEST(SoakMemory, PrintsEverySampleAndRefusesToJudgeTooFew) {
    const std::vector<Sample> samples = recordedRun(0.0, 80);
    Verdict judged = judge(samples, 0, 80);
    for (char& c : judged.output) {
        if (c == '\n') c = ' ';
    }
    for (const Sample& s : samples) {
        const std::string printed = " " + std::to_string(s.seconds) + ":" + std::to_string(int(s.megabytes)) + " ";
        EXPECT_NE(judged.output.find(printed), std::string::npos) << printed << "\n" << judged.output;
    }
    const Verdict tooFew = judge(samples, 70, 80);
    EXPECT_EQ(tooFew.exitCode, 2) << tooFew.output;
    EXPECT_NE(tooFew.output.find("too few"), std::string::npos) << tooFew.output;
}

}  // namespace
