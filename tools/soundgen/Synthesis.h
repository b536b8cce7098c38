#pragma once

// The building blocks the game's sounds are made of: noise, filters, envelopes, a glottal source with
// formant filters for voice-like sounds, and a few helpers over sample buffers. Everything is
// synthesised from numbers; a fixed seed per sound makes every build's files the same.

#include <cstdint>
#include <random>
#include <vector>

namespace soundgen {

inline constexpr uint32_t kSampleRate = 44100;
inline constexpr float kPi = 3.14159265358979f;

using Samples = std::vector<float>;

size_t samplesFor(float seconds);

// The RBJ biquad: low pass, high pass and band pass (constant peak gain).
class Biquad {
public:
    static Biquad lowPass(float hz, float q = 0.707f);
    static Biquad highPass(float hz, float q = 0.707f);
    static Biquad bandPass(float hz, float q);
    float operator()(float x);

private:
    float b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

class Noise {
public:
    explicit Noise(uint32_t seed) : random_(seed) {}
    float white() { return uniform_(random_); }
    // Brown-ish noise: integrated white noise with a leak, for wind.
    float brown();
    float between(float low, float high) { return low + (high - low) * (uniform_(random_) * 0.5f + 0.5f); }

private:
    std::mt19937 random_;
    std::uniform_real_distribution<float> uniform_{-1.0f, 1.0f};
    float brown_ = 0.0f;
};

// A vowel: its first three formants in hertz.
struct Vowel {
    float f1, f2, f3;
};

// One syllable of a voice: a vowel over a pitch that glides from `startHz` to `endHz`.
struct Syllable {
    Vowel vowel;
    float startHz, endHz;
    float seconds;
    float gain = 1.0f;
    // A silent gap after it.
    float pauseSeconds = 0.04f;
    // A breathy hiss before it, as of a consonant ("s", "h").
    float hissSeconds = 0.0f;
};

// A voice-like phrase: a band-limited pulse train (the glottis) with a little vibrato and breath,
// through three formant filters per syllable, each syllable faded in and out.
Samples voice(const std::vector<Syllable>& syllables, uint32_t seed, float breath = 0.08f);

// Adds `source` into `into` from sample `at` on, scaled by `gain`, growing `into` if need be.
void mixInto(Samples& into, const Samples& source, size_t at, float gain = 1.0f);
// Scales the samples so that the largest magnitude is `peak`.
void normalise(Samples& samples, float peak);
// A short fade at both ends, so that no sound starts or stops with a click.
void fadeEnds(Samples& samples, float seconds = 0.004f);
// Makes the last `seconds` of the buffer flow into its start: the buffer is then shorter by that much
// and loops without a seam.
void makeLoop(Samples& samples, float seconds);

}  // namespace soundgen
