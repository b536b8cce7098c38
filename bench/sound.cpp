// The application thread's cost of sound per frame: the game's sounds loaded on the library's null
// device (it mixes and throws the mix away), 32 voices playing while every frame asks for more, the
// listener moves and the plan is handed to the audio thread; and a frame that asks for 1,000 shots.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "halvo/view/GameSounds.h"
#include "orvel/audio/AudioOutput.h"

namespace {

// Before the library first reads its configuration: mix into nothing, whatever the machine has.
const bool gNullDevice = [] { return setenv("ALSOFT_DRIVERS", "null", 1) == 0; }();

constexpr double kFrameSeconds = 1.0 / 60.0;

bool started(orvel::AudioOutput& output, benchmark::State& state) {
    if (!gNullDevice || output.waitUntilStarted(std::chrono::seconds(60)) != orvel::AudioOutput::State::Playing) {
        state.SkipWithError("the null sound device did not start");
        return false;
    }
    output.update(0.0);
    return true;
}

orvel::Listener movingListener(int frame) {
    orvel::Listener listener;
    listener.position = {40.0f * std::cos(0.01f * float(frame)), 20.0f, -40.0f};
    return listener;
}

}  // namespace

// One frame with every voice busy: four shots and a hit from new places, the rest of the voices still
// playing, the listener moved.
static void SoundFrameWith32VoicesPlaying(benchmark::State& state) {
    orvel::AudioOutput output(halvo::GameSounds::definitions(std::filesystem::path(HALVO_GAME_DIR) / "sounds"));
    if (!started(output, state)) return;
    output.setLoop(halvo::GameSounds::Ambient, true);
    double now = 0.0;
    int frame = 0;
    for (int i = 0; i < 40; ++i) output.play(halvo::GameSounds::Death, {float(i) * 3.0f, 0.0f, 0.0f});
    output.update(now);
    size_t voices = 0;
    for (auto _ : state) {
        now += kFrameSeconds;
        ++frame;
        output.setListener(movingListener(frame));
        for (int shot = 0; shot < 4; ++shot) {
            output.play(halvo::GameSounds::RifleShot,
                        {float((frame * 4 + shot) % 40) - 20.0f, 0.5f, float(shot) * 5.0f});
        }
        output.play(halvo::GameSounds::Hit, {float(frame % 40) - 20.0f, 1.4f, 3.0f});
        output.update(now);
        voices += output.planner().activeVoices();
    }
    state.counters["voices"] = benchmark::Counter(double(voices) / double(state.iterations()));
}
BENCHMARK(SoundFrameWith32VoicesPlaying)->Unit(benchmark::kMicrosecond);

// A frame that asks for 1,000 shots across the field, with 32 voices already playing.
static void SoundFrameOfAThousandShots(benchmark::State& state) {
    orvel::AudioOutput output(halvo::GameSounds::definitions(std::filesystem::path(HALVO_GAME_DIR) / "sounds"));
    if (!started(output, state)) return;
    double now = 0.0;
    int frame = 0;
    for (auto _ : state) {
        now += kFrameSeconds;
        ++frame;
        output.setListener(movingListener(frame));
        for (int shot = 0; shot < 1000; ++shot) {
            output.play(halvo::GameSounds::RifleShot,
                        {float(shot % 45) - 22.5f, 0.5f, float(shot / 45) * 2.0f - 22.5f});
        }
        output.update(now);
    }
}
BENCHMARK(SoundFrameOfAThousandShots)->Unit(benchmark::kMicrosecond);
