#pragma once

// Decides, once a frame, what the device's voices play: the frame's requests are heard nearest and
// loudest first, at most kMaxVoices at once, a quieter voice giving way to a louder request; the same
// sound asked for again from nearly the same place within kMergeSeconds of its start is the same voice,
// made louder (a volley is loud, not a pile of clipped copies); each play gets a variant, pitch and gain
// of its own. It also keeps the mix under kMixHeadroom: when the voices together would be louder, all
// are scaled down at once and come back slowly.
//
// It runs on the application thread and never touches the device: its voices are a plan that the
// audio thread carries out (AudioOutput). A voice's end is known from its variant's length and pitch.

#include <array>
#include <cstdint>
#include <glm/vec3.hpp>
#include <random>
#include <vector>

#include "orvel/audio/Sound.h"
#include "orvel/audio/SoundPlacement.h"

namespace orvel {

inline constexpr size_t kMaxVoices = 32;
inline constexpr double kMergeSeconds = 0.05;
// Requests beyond this many between two plans are dropped: a frame's sound work stays bounded however
// many shots it saw.
inline constexpr size_t kMaxRequestsPerPlan = 4096;
// Two plays are "nearly the same place" within this many units, plus this share of their distance from
// the listener (far away, the ear cannot tell them apart).
inline constexpr float kMergeDistance = 1.5f;
inline constexpr float kMergeSpread = 0.1f;
// A merged voice grows as the square root of its plays, up to this many times one play's gain.
inline constexpr float kMaxMergedGain = 3.0f;
// The most the voices' gains may add up to at the output (1 is full scale), and how fast (per second)
// the mix gain returns to 1 once the mix is quieter again.
inline constexpr float kMixHeadroom = 0.9f;
inline constexpr float kMixRecoveryPerSecond = 0.5f;

struct PlayRequest {
    SoundId sound = 0;
    glm::vec3 position{0.0f};
    // False: heard at the listener itself, centred and unattenuated (the interface, the player's units'
    // replies).
    bool placed = true;
    float gain = 1.0f;
};

struct PlannedVoice {
    // Changes each time the voice starts a new play or is stopped; the device restarts its source then.
    uint32_t generation = 0;
    bool active = false;
    SoundId sound = 0;
    uint16_t variant = 0;
    bool placed = false;
    bool loop = false;
    SoundCategory category = SoundCategory::Effects;
    glm::vec3 position{0.0f};
    // Where it is heard from: its position in the listener's frame (the origin when not placed).
    glm::vec3 heardFrom{0.0f};
    // The play's gain with its merges, before the player's volumes and the distance.
    float gain = 0.0f;
    float pitch = 1.0f;
    // The estimate it is ranked by: gain × the distance's gain.
    float audibility = 0.0f;
    uint32_t plays = 0;
    double startSeconds = 0.0;
    double endSeconds = 0.0;
    // One play's gain, which merges grow from.
    float playGain = 0.0f;
};

class VoicePlanner {
public:
    using Voices = std::array<PlannedVoice, kMaxVoices>;
    static constexpr uint32_t kDefaultSeed = 0x5EED;

    explicit VoicePlanner(std::vector<SoundDefinition> sounds, uint32_t seed = kDefaultSeed);

    // Each sound's variants that could be loaded, by their length in seconds. Until this is given,
    // nothing plays (requests are dropped; loops wait).
    void setVariantSeconds(std::vector<std::vector<float>> seconds);
    bool ready() const { return ready_; }

    // Asks for a play in the next plan.
    void request(const PlayRequest& play);
    // Starts or stops a looping sound (it keeps a voice while it plays).
    void setLoop(SoundId sound, bool playing);

    // Once a frame at `nowSeconds` (a steady clock): ends finished voices, places the requests, ranks
    // and merges them, and sets the mix gain for `volumes`.
    void plan(double nowSeconds, const Listener& listener, const SoundVolumes& volumes);

    const Voices& voices() const { return voices_; }
    size_t activeVoices() const;
    float mixGain() const { return mixGain_; }
    const std::vector<SoundDefinition>& sounds() const { return sounds_; }

    // Counts since the start, for tests and the developer window.
    uint64_t started() const { return started_; }
    uint64_t merged() const { return merged_; }
    uint64_t dropped() const { return dropped_; }

private:
    struct Ranked {
        PlayRequest play;
        float audibility;
    };

    float audibilityOf(const PlayRequest& play, const Listener& listener) const;
    PlannedVoice* mergeTarget(const PlayRequest& play, double now, const Listener& listener);
    // A free voice, or the least audible one-shot voice if it is quieter than `audibility`; null if none.
    PlannedVoice* voiceFor(float audibility);
    void start(PlannedVoice& voice, const PlayRequest& play, bool loop, double now);
    void stop(PlannedVoice& voice);
    uint16_t pickVariant(SoundId sound);
    float vary(float base, float variation);

    std::vector<SoundDefinition> sounds_;
    std::vector<std::vector<float>> variantSeconds_;
    std::vector<uint16_t> lastVariant_;
    std::vector<bool> loopWanted_;
    bool ready_ = false;
    std::vector<PlayRequest> requests_;
    std::vector<Ranked> ranked_;
    Voices voices_{};
    uint32_t generation_ = 0;
    float mixGain_ = 1.0f;
    double lastPlanSeconds_ = 0.0;
    bool planned_ = false;
    std::mt19937 random_;
    uint64_t started_ = 0, merged_ = 0, dropped_ = 0;
};

}  // namespace orvel
