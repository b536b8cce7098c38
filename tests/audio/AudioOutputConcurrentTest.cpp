// The application thread's plans and the audio thread's device work side by side: frames of plays,
// moves and volume changes while the audio thread carries the plans out (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "orvel/audio/AudioOutput.h"
#include "orvel/audio/WaveFile.h"
#include "support/TempDir.h"

using namespace std::chrono_literals;

// Drives one output for 300 frames of 40 plays each, 12000 in all, while a loop runs beneath them,
// then waits until the audio thread has caught up. The calls all come from this thread; the two
// counters of plans show how far the other side has got. The temporary folder is declared before
// the output, so the wave files outlive it.
TEST(AudioOutputConcurrent, FramesOfPlaysWhileTheAudioThreadCarriesThemOut) {
    testsupport::TempDir dir;
    orvel::WaveSound wave;
    wave.sampleRate = 22050;
    wave.channels = 1;
    // 2205 samples at 22050 per second last a tenth of a second; the values stay between -10000
    // and 9999.
    for (int i = 0; i < 2205; ++i) wave.samples.push_back(int16_t(i * 37 % 20000 - 10000));
    const std::vector<uint8_t> bytes = orvel::encodeWave(wave);
    std::ofstream(dir.path() / "tick.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    orvel::SoundDefinition tick;
    tick.name = "tick";
    // The same file twice gives the sound two variants.
    tick.files = {dir.path() / "tick.wav", dir.path() / "tick.wav"};
    tick.pitchVariation = 0.1f;
    orvel::SoundDefinition bed = tick;
    bed.loop = true;

    orvel::AudioOutput output({tick, bed});
    ASSERT_EQ(output.waitUntilStarted(60s), orvel::AudioOutput::State::Playing);
    output.setLoop(1, true);
    for (int frame = 0; frame < 300; ++frame) {
        orvel::Listener listener;
        listener.position = {float(frame % 20), 10.0f, 0.0f};
        output.setListener(listener);
        orvel::SoundVolumes volumes;
        // The master volume steps from 0 to 0.9, and every fiftieth frame is muted.
        volumes.master = float(frame % 10) / 10.0f;
        volumes.muted = frame % 50 == 0;
        output.setVolumes(volumes);
        for (int shot = 0; shot < 40; ++shot) output.play(0, {float(shot), 0.0f, float(frame % 7)});
        output.update();
        std::this_thread::sleep_for(1ms);
    }
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // No more updates are made here, so the target stands still; the deadline turns a stuck audio
    // thread into a failure instead of a hang.
    while (output.plansCarriedOut() < output.plansHandedOver() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(output.plansCarriedOut(), output.plansHandedOver());
    EXPECT_GT(output.sourcesPlaying(), 0) << "the loop plays on";
}
