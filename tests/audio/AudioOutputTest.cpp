// The sound output heard as a player would hear it: through the library's "wave" device, which writes
// what it plays into this program's own file (support/SoundOutput.h). Each test plays, lets every
// voice finish, closes the output and reads the file.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <thread>

#include "orvel/audio/AudioOutput.h"
#include "orvel/audio/WaveFile.h"
#include "support/CapturedLog.h"
#include "support/SoundOutput.h"
#include "support/TempDir.h"

using namespace std::chrono_literals;
using orvel::AudioOutput;
using testsupport::WrittenSound;

namespace {

constexpr uint32_t kRate = 44100;
constexpr size_t kLeft = 0, kRight = 1;

// A test sound: a fifth of a second of a loud buzz (a square wave), mono.
std::filesystem::path writeBuzz(const std::filesystem::path& folder) {
    orvel::WaveSound wave;
    wave.sampleRate = kRate;
    wave.channels = 1;
    for (uint32_t i = 0; i < kRate / 5; ++i) wave.samples.push_back(int16_t((i / 50) % 2 == 0 ? 29000 : -29000));
    const std::vector<uint8_t> bytes = orvel::encodeWave(wave);
    const std::filesystem::path file = folder / "buzz.wav";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file;
}

class HeardOutput : public testing::Test {
protected:
    std::vector<orvel::SoundDefinition> sounds(std::vector<std::filesystem::path> extra = {}) const {
        orvel::SoundDefinition buzz;
        buzz.name = "buzz";
        buzz.files = {buzz_};
        std::vector<orvel::SoundDefinition> all{buzz};
        for (const std::filesystem::path& file : extra) {
            orvel::SoundDefinition other;
            other.name = file.stem();
            other.files = {file};
            all.push_back(other);
        }
        return all;
    }

    // The listener at the origin looking along +z (left-handed, as the game's camera: +x on the right).
    static orvel::Listener listener() { return orvel::Listener{}; }

    // Frames until the output has played everything it was asked for (at most `limit`).
    static bool playOut(AudioOutput& output, std::chrono::seconds limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        output.update();
        const uint64_t asked = output.plansHandedOver();
        while (output.plansCarriedOut() < asked || output.sourcesPlaying() > 0 || output.planner().activeVoices() > 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(10ms);
            output.update();
        }
        return true;
    }

    // Opens an output on the program's wave device, lets `ask` ask for plays in one frame, plays
    // them out and returns what the device wrote.
    WrittenSound hear(const std::function<void(AudioOutput&)>& ask, orvel::SoundVolumes volumes = {}) {
        {
            AudioOutput output(sounds());
            EXPECT_EQ(output.waitUntilStarted(60s), AudioOutput::State::Playing);
            output.update();
            output.setListener(listener());
            output.setVolumes(volumes);
            ask(output);
            EXPECT_TRUE(playOut(output));
        }
        return testsupport::readWrittenSound(testsupport::soundOutputFile());
    }

    testsupport::TempDir dir_;
    std::filesystem::path buzz_ = writeBuzz(dir_.path());
};

}  // namespace

TEST_F(HeardOutput, ASoundOnOneSideOfTheViewIsLouderOnThatSide) {
    struct Case {
        glm::vec3 at;
        size_t louder;
    };
    for (const Case c : {Case{{-6, 0, 6}, kLeft}, Case{{6, 0, 6}, kRight}, Case{{-6, 0, -6}, kLeft}}) {
        SCOPED_TRACE(c.at.x);
        const WrittenSound heard = hear([&](AudioOutput& out) { out.play(0, c.at); });
        ASSERT_EQ(heard.channels, 2);
        const double louder = heard.energy(uint16_t(c.louder)), quieter = heard.energy(uint16_t(1 - c.louder));
        EXPECT_GT(louder, 0.0);
        EXPECT_GT(louder, 2.0 * quieter);
    }
}

TEST_F(HeardOutput, AFarSoundIsQuieterThanANearOne) {
    const WrittenSound nearby = hear([](AudioOutput& out) { out.play(0, {0, 0, 10}); });
    const WrittenSound far = hear([](AudioOutput& out) { out.play(0, {0, 0, 60}); });
    const double nearEnergy = nearby.energy(kLeft) + nearby.energy(kRight);
    const double farEnergy = far.energy(kLeft) + far.energy(kRight);
    EXPECT_GT(farEnergy, 0.0);
    // A quarter of the gain at 60 units: a sixteenth of the energy.
    EXPECT_LT(farEnergy, 0.25 * nearEnergy);
}

TEST_F(HeardOutput, MutedIsSilence) {
    orvel::SoundVolumes muted;
    muted.muted = true;
    const WrittenSound heard = hear([](AudioOutput& out) { out.play(0, {0, 0, 5}); }, muted);
    ASSERT_GT(heard.frames(), size_t(kRate / 5)) << "the device wrote while the sound played";
    EXPECT_EQ(heard.silentFrames(0), heard.frames());
}

TEST_F(HeardOutput, AThousandShotsInOneFramePlayAtMost32VoicesAndDoNotClip) {
    size_t mostVoices = 0, mostSources = 0;
    uint64_t startedInTheFrame = 0;
    const WrittenSound heard = hear([&](AudioOutput& out) {
        // A thousand shots all round the listener, near enough to be loud, many at one place.
        for (int i = 0; i < 1000; ++i) {
            const float angle = float(i % 100) * 0.0628f;
            out.play(0, {8.0f * std::cos(angle), 0.0f, 8.0f * std::sin(angle)});
        }
        const uint64_t before = out.planner().started();
        out.update();
        startedInTheFrame = out.planner().started() - before;
        mostVoices = out.planner().activeVoices();
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (out.plansCarriedOut() < out.plansHandedOver() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        mostSources = size_t(out.sourcesPlaying());
    });
    EXPECT_LE(startedInTheFrame, orvel::kMaxVoices) << "the frame starts no more than the voices there are";
    EXPECT_GT(mostVoices, 1u);
    EXPECT_LE(mostVoices, orvel::kMaxVoices);
    EXPECT_LE(mostSources, orvel::kMaxVoices);
    // The battle is still heard, at the level of a few shots, and nothing reaches full scale.
    const WrittenSound one = hear([](AudioOutput& out) { out.play(0, {0.0f, 0.0f, 8.0f}); });
    EXPECT_GT(heard.peak(), 0.25f * one.peak()) << heard.peak() << " against " << one.peak();
    EXPECT_LT(heard.peak(), 32767.0f / 32768.0f);
}

TEST_F(HeardOutput, AVolleyOfTwentyShotsFromOnePlaceIsLouderThanOneShotAndNotClipped) {
    const glm::vec3 squad{-3.0f, 0.0f, 30.0f};
    const WrittenSound one = hear([&](AudioOutput& out) { out.play(0, squad); });
    size_t voices = 0;
    const WrittenSound volley = hear([&](AudioOutput& out) {
        for (int i = 0; i < 20; ++i) out.play(0, squad + glm::vec3(0.1f * float(i), 0.0f, 0.0f));
        out.update();
        voices = out.planner().activeVoices();
    });
    EXPECT_EQ(voices, 1u);
    EXPECT_GT(volley.peak(), 1.5f * one.peak()) << volley.peak() << " against " << one.peak();
    EXPECT_LT(volley.peak(), 32767.0f / 32768.0f);
}

TEST_F(HeardOutput, AMissingSoundFileLeavesOneLogLineAndTheOtherSoundsPlay) {
    const std::filesystem::path missing = dir_.path() / "missing.wav";
    const std::filesystem::path broken = dir_.path() / "broken.wav";
    std::ofstream(broken) << "RIFF, but nothing more";
    testsupport::CapturedLog log;
    {
        AudioOutput output(sounds({missing, broken}));
        ASSERT_EQ(output.waitUntilStarted(60s), AudioOutput::State::Playing);
        output.update();
        output.setListener(listener());
        output.play(1, {0, 0, 5});
        output.play(2, {0, 0, 5});
        output.play(0, {0, 0, 5});
        ASSERT_TRUE(playOut(output));
    }
    EXPECT_EQ(log.linesWith({"Sound: loading", missing.string(), "no such file"}).size(), 1u) << log.text();
    EXPECT_EQ(log.linesWith({"Sound: loading", broken.string()}).size(), 1u) << log.text();
    EXPECT_EQ(log.linesWith({"Sound"}).size(), 2u) << log.text();
    const WrittenSound heard = testsupport::readWrittenSound(testsupport::soundOutputFile());
    EXPECT_GT(heard.energy(kLeft) + heard.energy(kRight), 0.0) << "the good sound still plays";
}

TEST_F(HeardOutput, NoDeviceLeavesOneLogLineAndEveryCallWorking) {
    testsupport::CapturedLog log;
    AudioOutput output(sounds(), "no such device");
    EXPECT_EQ(output.waitUntilStarted(60s), AudioOutput::State::Silent);
    for (int frame = 0; frame < 3; ++frame) {
        output.setListener(listener());
        output.play(0, {0, 0, 5});
        output.setLoop(0, true);
        output.update();
    }
    EXPECT_EQ(output.plansHandedOver(), 0u) << "nothing is handed to a device that is not there";
    EXPECT_EQ(log.linesWith({"Sound"}).size(), 1u) << log.text();
    EXPECT_EQ(log.linesWith({"Sound", "no sound device", "silent"}).size(), 1u) << log.text();
}
