#pragma once

// The engine's sound output. The application thread asks for plays, loops, the listener and the
// volumes, and once a frame hands the voice planner's plan to an audio thread of the output's own,
// which opens the device, loads the sounds and carries the plans out. The frame never calls the sound
// library and never waits for the device: it only copies the plan under a lock that the audio thread
// holds for a copy too.
//
// No device (a server, a container) is no failure: the output logs one line and stays silent, and
// every call goes on working. A sound whose files are all missing or broken is silent (one log line
// per file).
//
// Threading: every function on the thread that made the output (the application thread), except the
// counters marked otherwise.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orvel/audio/OpenAlDevice.h"
#include "orvel/audio/Sound.h"
#include "orvel/audio/SoundPlacement.h"
#include "orvel/audio/VoicePlanner.h"

namespace orvel {

class AudioOutput {
public:
    enum class State : uint8_t {
        Starting,  // the audio thread opens the device and loads the sounds
        Playing,
        Silent,  // no device: nothing is heard, and nothing fails
    };

    // `device` names the library's device; empty for the system's default.
    explicit AudioOutput(std::vector<SoundDefinition> sounds, std::string device = {},
                         uint32_t seed = VoicePlanner::kDefaultSeed);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Any thread.
    State state() const { return state_.load(std::memory_order_acquire); }
    // Waits until the output has left Starting, at most `limit`; the state then. For tests and tools:
    // the game never waits.
    State waitUntilStarted(std::chrono::milliseconds limit) const;

    void setListener(const Listener& listener) { listener_ = listener; }
    const Listener& listener() const { return listener_; }
    void setVolumes(const SoundVolumes& volumes) { volumes_ = volumes; }
    const SoundVolumes& volumes() const { return volumes_; }

    // A play heard from `position` in the world.
    void play(SoundId sound, const glm::vec3& position, float gain = 1.0f) {
        planner_.request({sound, position, true, gain});
    }
    // A play heard at the listener: centred, at its own gain.
    void playAtListener(SoundId sound, float gain = 1.0f) { planner_.request({sound, glm::vec3(0.0f), false, gain}); }
    void setLoop(SoundId sound, bool playing) { planner_.setLoop(sound, playing); }

    // Once a frame, after its plays: plans the voices at the steady clock's time (or at `nowSeconds`)
    // and hands the plan to the audio thread.
    void update();
    void update(double nowSeconds);

    const VoicePlanner& planner() const { return planner_; }

    // Any thread, for tests: the plans handed over, the plans the audio thread has carried out, and how
    // many sources the library was playing after the last one.
    uint64_t plansHandedOver() const { return handedOver_; }
    uint64_t plansCarriedOut() const { return carriedOut_.load(std::memory_order_acquire); }
    int sourcesPlaying() const { return sourcesPlaying_.load(std::memory_order_acquire); }

private:
    void run(std::string device, std::vector<SoundDefinition> sounds);
    void finishStart(State state);

    VoicePlanner planner_;
    Listener listener_;
    SoundVolumes volumes_;
    std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
    uint64_t handedOver_ = 0;

    // Shared with the audio thread, under mutex_.
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    MixFrame shared_;
    uint64_t sharedPlan_ = 0;
    bool stopping_ = false;
    // Each sound's variant lengths, once the audio thread has loaded them; taken by the next update.
    std::vector<std::vector<float>> loaded_;
    bool loadedWaiting_ = false;

    std::atomic<State> state_{State::Starting};
    std::atomic<uint64_t> carriedOut_{0};
    std::atomic<int> sourcesPlaying_{0};
    std::thread thread_;
};

}  // namespace orvel
