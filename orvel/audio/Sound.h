#pragma once

// What the engine's sound output plays: a table of sounds the game names by index, each a few variant
// files of one category (whose volume the player sets), and the volumes themselves.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvel {

// An index into the table of sounds the output was made with.
using SoundId = uint16_t;

// The groups the player sets a volume for. Interface sounds (clicks) count as effects.
enum class SoundCategory : uint8_t { Effects, Voices, Ambient };
inline constexpr size_t kSoundCategoryCount = 3;

struct SoundDefinition {
    // For log lines.
    std::string name;
    // The variants; one of them is picked at random each time the sound plays. A file that is missing
    // or cannot be read is left out (one log line); a sound without any is silent.
    std::vector<std::filesystem::path> files;
    SoundCategory category = SoundCategory::Effects;
    // The gain at the reference distance, before the player's volumes.
    float gain = 1.0f;
    // Each play's pitch and gain are scaled by a random factor within 1 ± these, so that repeats do not
    // sound mechanical.
    float pitchVariation = 0.0f;
    float gainVariation = 0.0f;
    // Plays on until stopped (ambient beds); never given up for another sound.
    bool loop = false;
};

// The player's volumes, each 0 … 1; muted silences everything without losing them.
struct SoundVolumes {
    float master = 1.0f;
    float category[kSoundCategoryCount] = {1.0f, 1.0f, 1.0f};
    bool muted = false;

    float of(SoundCategory c) const { return category[size_t(c)]; }
    // What the output's master gain is: 0 when muted.
    float heard() const { return muted ? 0.0f : master; }
    friend bool operator==(const SoundVolumes&, const SoundVolumes&) = default;
};

}  // namespace orvel
