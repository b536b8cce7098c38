#pragma once

// The sound library (OpenAL Soft) behind the engine's sound output: one device and context, the loaded
// sounds as buffers, and one source per planned voice, each heard relative to the listener (the voice
// planner gives their positions in the listener's frame). Made, used and destroyed on the audio thread
// only; nothing else calls the library.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvel/audio/Sound.h"
#include "orvel/audio/VoicePlanner.h"

namespace orvel {

// What the audio thread carries out: the plan's voices, the volumes and the mix gain.
struct MixFrame {
    VoicePlanner::Voices voices{};
    SoundVolumes volumes;
    float mixGain = 1.0f;
};

class OpenAlDevice {
public:
    // Opens the named device (empty: the system's default) and makes kMaxVoices sources; null, with
    // `why` set, when there is no device or it refuses.
    static std::unique_ptr<OpenAlDevice> open(const std::string& name, std::string& why);
    ~OpenAlDevice();
    OpenAlDevice(const OpenAlDevice&) = delete;
    OpenAlDevice& operator=(const OpenAlDevice&) = delete;

    // The device's name as the library gives it.
    const std::string& name() const { return name_; }
    // Loads every sound's files into buffers and returns their lengths in seconds, per sound; a file
    // that cannot be read is left out with one log line.
    std::vector<std::vector<float>> load(const std::vector<SoundDefinition>& sounds);
    // Starts, stops and moves the sources as `frame` says, all at once.
    void apply(const MixFrame& frame);
    // How many sources the library is playing now.
    int playingSources() const;

private:
    struct Impl;
    explicit OpenAlDevice(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> impl_;
    std::string name_;
};

}  // namespace orvel
