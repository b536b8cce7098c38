// Writes the game's sounds, synthesised from numbers: rifle shots, hits, death cries, each side's
// replies to orders and to selections, the developer window's click, the victory and defeat phrases
// and the ambient loop of wind and birds. Every file is 16-bit mono PCM at 44.1 kHz.
//
// Usage: soundgen <output folder>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "orvel/audio/WaveFile.h"
#include "orvel/core/FileIO.h"
#include "tools/soundgen/Synthesis.h"

using namespace soundgen;

namespace {

// Renders each sound from fixed recipes and writes it as its own file into the folder given. A
// recipe fills a float buffer, mostly from decaying sines and filtered noise or through voice(),
// then scales it to its peak; write() converts the result to 16-bit. Each noisy recipe makes its
// own generator from a fixed seed, so sounds don't depend on the order they are rendered in,
// except that main() hands out the reply seeds by counting. Variants differ through small shifts
// of pitch, filter and decay, besides the seed.
constexpr int kShotVariants = 4, kHitVariants = 3, kDeathVariants = 3, kReplyVariants = 3;
constexpr float kShotPeak = 0.9f, kHitPeak = 0.8f, kVoicePeak = 0.8f, kClickPeak = 0.6f, kPhrasePeak = 0.8f;
constexpr float kAmbientPeak = 0.45f;

constexpr Vowel kA{730, 1090, 2440}, kE{530, 1840, 2480}, kI{270, 2290, 3010}, kO{570, 840, 2410};
constexpr Vowel kU{300, 870, 2240}, kUh{520, 1190, 2390};

// Falls to 1/e (about 0.37) after `seconds`, and to about 5% after three times that, so it is a
// time constant and not a length.
float decay(float t, float seconds) { return std::exp(-t / seconds); }
float timeOf(size_t i) { return float(i) / float(kSampleRate); }

Samples rifleShot(int variant) {
    Noise noise(100 + uint32_t(variant));
    const size_t n = samplesFor(0.6f);
    Samples out(n);
    Biquad crackFilter = Biquad::highPass(1500.0f + 300.0f * float(variant));
    Biquad bodyFilter = Biquad::lowPass(2500.0f);
    Biquad tailFilter = Biquad::lowPass(1200.0f);
    const float crackSeconds = 0.012f + 0.003f * float(variant);
    const float boomHz = 100.0f + 12.0f * float(variant);
    float phase = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const float t = timeOf(i);
        const float crack = crackFilter(noise.white()) * decay(t, crackSeconds);
        const float body = 0.6f * bodyFilter(noise.white()) * decay(t, 0.05f);
        // Summing hz / rate keeps the sine continuous while its pitch drops. For variant 0 it
        // starts at 145 Hz, is near 82 Hz after 0.05 s and settles towards 45 Hz.
        phase += (boomHz * decay(t, 0.05f) + 45.0f) / float(kSampleRate);
        const float boom = 0.7f * std::sin(2.0f * kPi * phase) * decay(t, 0.09f);
        // The tail draws no noise until 0.02 s, which leaves the onset to the crack and body.
        // Moving that threshold also shifts the noise the other two layers get afterwards.
        const float tail = t > 0.02f ? 0.15f * tailFilter(noise.brown()) * decay(t - 0.02f, 0.18f) : 0.0f;
        out[i] = crack + body + boom + tail;
    }
    // Fading after scaling can only lower samples, so the peak stays a ceiling. A fade of 1 ms, 44
    // samples, keeps the attack sharp.
    normalise(out, kShotPeak);
    fadeEnds(out, 0.001f);
    return out;
}

Samples hit(int variant) {
    Noise noise(200 + uint32_t(variant));
    const size_t n = samplesFor(0.25f);
    Samples out(n);
    Biquad thudFilter = Biquad::lowPass(700.0f + 150.0f * float(variant));
    Biquad clickFilter = Biquad::highPass(4000.0f);
    float phase = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const float t = timeOf(i);
        // The thud drops from 160 Hz towards 70 Hz for variant 0; each further variant sits 10 Hz
        // higher throughout.
        phase += (70.0f + 90.0f * decay(t, 0.03f) + 10.0f * float(variant)) / float(kSampleRate);
        out[i] = 0.8f * std::sin(2.0f * kPi * phase) * decay(t, 0.04f) + thudFilter(noise.white()) * decay(t, 0.03f) +
                 0.3f * clickFilter(noise.white()) * decay(t, 0.003f);
    }
    normalise(out, kHitPeak);
    fadeEnds(out, 0.001f);
    return out;
}

Samples deathCry(int variant) {
    // Both tables are indexed by `variant`, which must stay below kDeathVariants. Raising that
    // count without adding entries leaves zeros here, a pitch of 0 Hz.
    const float pitch[kDeathVariants] = {1.0f, 0.9f, 1.12f};
    const Vowel first[kDeathVariants] = {kA, kO, kA};
    const float p = pitch[variant];
    // Two falling syllables with no pause between them: at pitch 1, 210 to 125 Hz after a short
    // hiss, then a quieter 135 to 90 Hz. The high breath value roughens both.
    Samples out = voice({{first[variant], 210.0f * p, 125.0f * p, 0.55f, 1.0f, 0.0f, 0.05f},
                         {kUh, 135.0f * p, 90.0f * p, 0.35f, 0.6f, 0.0f}},
                        300 + uint32_t(variant), 0.25f);
    normalise(out, kVoicePeak);
    fadeEnds(out);
    return out;
}

// A side's voice: its pitch and how its formants sit (a deeper, darker voice for the BadGuys).
struct Speaker {
    const char* side;
    float hz;
    float formants;
    float breath;
};
constexpr Speaker kSpeakers[] = {{"goodguys", 140.0f, 1.0f, 0.08f}, {"badguys", 100.0f, 0.92f, 0.12f}};

// Moves all formants by one factor, which changes the apparent size of the voice apart from its
// pitch: 730 Hz times 0.92 is 671.6 Hz.
Vowel scaled(Vowel v, float by) { return {v.f1 * by, v.f2 * by, v.f3 * by}; }

// Each syllable's vowel, pitch glide (as multiples of the speaker's pitch), length and hiss.
struct Sketch {
    Vowel vowel;
    float from, to, seconds, hiss;
};

Samples reply(const Speaker& speaker, const std::vector<Sketch>& sketch, uint32_t seed) {
    std::vector<Syllable> syllables;
    for (const Sketch& s : sketch) {
        // Pitch multiples become hertz here: 1.0 to 1.1 at 140 Hz glides from 140 to 154 Hz. The
        // 0.03 s pause follows the last syllable too, so a reply ends in silence.
        syllables.push_back({scaled(s.vowel, speaker.formants), s.from * speaker.hz, s.to * speaker.hz, s.seconds, 1.0f,
                             0.03f, s.hiss});
    }
    Samples out = voice(syllables, seed, speaker.breath);
    normalise(out, kVoicePeak);
    fadeEnds(out);
    return out;
}

// Replies to an order fall at their end ("on it", "moving"); replies to a selection rise ("yes?").
const std::vector<Sketch> kOrderReplies[kReplyVariants] = {
    {{kE, 1.0f, 1.1f, 0.10f, 0.0f}, {kO, 1.05f, 0.85f, 0.16f, 0.0f}},
    {{kA, 1.1f, 1.1f, 0.09f, 0.0f}, {kI, 1.15f, 1.1f, 0.09f, 0.0f}, {kU, 1.0f, 0.8f, 0.16f, 0.0f}},
    {{kUh, 1.0f, 1.05f, 0.08f, 0.0f}, {kO, 1.1f, 0.85f, 0.20f, 0.05f}},
};
// Needs one row per reply variant, as the table above does; a row left out would be an empty
// sketch, and its file would hold no samples.
const std::vector<Sketch> kSelectReplies[kReplyVariants] = {
    {{kE, 0.95f, 1.3f, 0.18f, 0.0f}},
    {{kUh, 1.0f, 1.0f, 0.10f, 0.04f}, {kE, 1.0f, 1.35f, 0.14f, 0.0f}},
    {{kA, 1.0f, 1.05f, 0.08f, 0.0f}, {kI, 1.0f, 1.4f, 0.16f, 0.0f}},
};

Samples click() {
    Noise noise(400);
    const size_t n = samplesFor(0.03f);
    Samples out(n);
    Biquad snap = Biquad::highPass(3000.0f);
    for (size_t i = 0; i < n; ++i) {
        // The slower decay here is 4 ms, so by the end of the 30 ms buffer the tone is down to
        // about 0.0006 and nothing audible is cut off.
        const float t = timeOf(i);
        out[i] = std::sin(2.0f * kPi * 2200.0f * t) * decay(t, 0.004f) + 0.5f * snap(noise.white()) * decay(t, 0.0015f);
    }
    normalise(out, kClickPeak);
    fadeEnds(out, 0.001f);
    return out;
}

// One note of a phrase: harmonics falling as 1/n^`rolloff`, a soft attack and a decay.
Samples note(float hz, float seconds, float rolloff, float decaySeconds) {
    const size_t n = samplesFor(seconds);
    Samples out(n);
    for (size_t i = 0; i < n; ++i) {
        const float t = timeOf(i);
        const float vibrato = 1.0f + 0.004f * std::sin(2.0f * kPi * 5.0f * t) * std::min(1.0f, t * 2.0f);
        float y = 0.0f;
        // Eight harmonics of the highest note used, 523.3 Hz, reach about 4186 Hz, far below half
        // the sample rate, so none folds back. With `rolloff` 1 the second harmonic has half the
        // strength of the first, with 2 a quarter.
        for (int h = 1; h <= 8; ++h)
            y += std::sin(2.0f * kPi * hz * float(h) * vibrato * t) / std::pow(float(h), rolloff);
        out[i] = y * std::min(1.0f, t / 0.02f) * decay(t, decaySeconds);
    }
    // A 0.35 s note with a 0.3 s decay still sounds at about 31% when it ends; without this fade
    // it would click inside the phrase.
    fadeEnds(out, 0.02f);
    return out;
}

Samples victory() {
    Samples out;
    const float notes[] = {261.6f, 329.6f, 392.0f, 523.3f};
    // Notes start 0.18 s apart but last 0.35 s, so each overlaps the next. mixInto() grows the
    // buffer from empty.
    for (int i = 0; i < 3; ++i) mixInto(out, note(notes[i], 0.35f, 1.0f, 0.3f), samplesFor(0.18f * float(i)));
    // The last note rings over the chord it completes.
    const size_t last = samplesFor(0.54f);
    mixInto(out, note(notes[3], 1.5f, 1.0f, 0.8f), last);
    for (int i = 0; i < 3; ++i) mixInto(out, note(notes[i], 1.5f, 1.0f, 0.8f), last, 0.35f);
    normalise(out, kPhrasePeak);
    return out;
}

Samples defeat() {
    Samples out;
    const float notes[] = {196.0f, 155.6f, 130.8f};
    for (int i = 0; i < 3; ++i) {
        const bool last = i == 2;
        const float seconds = last ? 1.6f : 0.5f;
        const size_t at = samplesFor(0.45f * float(i));
        // The double is 0.4% sharp: at 196 Hz that is 0.78 Hz, a little under one beat per second.
        mixInto(out, note(notes[i], seconds, 2.0f, last ? 0.9f : 0.4f), at);
        // A slightly detuned double beats slowly against it: a sadder sound.
        mixInto(out, note(notes[i] * 1.004f, seconds, 2.0f, last ? 0.9f : 0.4f), at, 0.5f);
    }
    normalise(out, kPhrasePeak);
    return out;
}

// A state-variable filter whose centre may move every sample (the wind's).
struct MovingBand {
    float low = 0.0f, band = 0.0f;
    float operator()(float x, float hz, float damping) {
        const float f = 2.0f * std::sin(kPi * hz / float(kSampleRate));
        // `low` must be updated before `high` is taken from it; this order keeps the filter stable
        // at low centres. Both fields carry over between calls, so a moving centre causes no jump.
        low += f * band;
        const float high = x - low - damping * band;
        band += f * high;
        return band;
    }
};

Samples ambient() {
    constexpr float kLoopSeconds = 16.0f, kOverlapSeconds = 2.0f;
    Noise noise(500);
    const size_t n = samplesFor(kLoopSeconds + kOverlapSeconds);
    Samples out(n);
    MovingBand wind;
    for (size_t i = 0; i < n; ++i) {
        const float t = timeOf(i);
        // Stays within 0 to 1 and drives loudness and centre together: the wind is loudest when
        // its band is at 800 Hz and silent at 300 Hz.
        const float sway =
            0.5f + 0.25f * std::sin(2.0f * kPi * 0.07f * t) + 0.25f * std::sin(2.0f * kPi * 0.13f * t + 1.0f);
        out[i] = 0.6f * sway * wind(noise.brown(), 300.0f + 500.0f * sway, 0.7f);
    }
    // Birds: a few calls of several chirps each, at places the seed picks.
    for (int call = 0; call < 7; ++call) {
        // The latest start is 15 s, and five chirps of 0.12 s with gaps of 0.08 s take 0.92 s.
        // Calls thus end before 16 s: they neither lengthen the buffer nor reach the tail that
        // makeLoop() folds into the start.
        size_t at = samplesFor(noise.between(0.5f, kLoopSeconds - 1.0f));
        // Truncation gives 2 to 5 chirps.
        const int chirps = int(noise.between(2.0f, 5.99f));
        const float top = noise.between(3000.0f, 4500.0f);
        const bool rising = noise.white() > 0.0f;
        for (int c = 0; c < chirps; ++c) {
            const float seconds = noise.between(0.06f, 0.12f);
            const size_t m = samplesFor(seconds);
            Samples chirp(m);
            float phase = 0.0f;
            for (size_t i = 0; i < m; ++i) {
                const float u = float(i) / float(m);
                const float sweep = rising ? u : 1.0f - u;
                // A rising chirp with `top` at 4000 Hz sweeps from 3000 to 4000 Hz, a falling one
                // the other way, before the 3% warble.
                const float hz =
                    top * (0.75f + 0.25f * sweep) * (1.0f + 0.03f * std::sin(2.0f * kPi * 30.0f * timeOf(i)));
                phase += hz / float(kSampleRate);
                chirp[i] = std::sin(2.0f * kPi * phase) * std::sin(kPi * u);
            }
            mixInto(out, chirp, at, 0.15f);
            at += m + samplesFor(noise.between(0.03f, 0.08f));
        }
    }
    // Folds 18 s down to 16 s. Scaling comes after it because the crossfade can change the peak,
    // and fadeEnds() is left out since it would put a dip at the seam.
    makeLoop(out, kOverlapSeconds);
    normalise(out, kAmbientPeak);
    return out;
}

bool write(const std::filesystem::path& folder, const std::string& name, const Samples& samples) {
    orvel::WaveSound wave;
    wave.sampleRate = kSampleRate;
    wave.channels = 1;
    wave.samples.reserve(samples.size());
    // Clamping first keeps the cast within 16 bits; 1 becomes 32767 and -1 becomes -32767.
    for (float s : samples) wave.samples.push_back(int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f)));
    const std::vector<uint8_t> bytes = orvel::encodeWave(wave);
    const std::filesystem::path file = folder / (name + ".wav");
    if (!orvel::writeFile(file, bytes.data(), bytes.size())) {
        std::fprintf(stderr, "soundgen: cannot write %s\n", file.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: soundgen <output folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    // Passing `error` selects the form that doesn't throw; a folder that could not be made shows
    // up when the writes fail.
    std::filesystem::create_directories(folder, error);
    // write() stands left of `&& ok` below, so one failure doesn't skip the later files; it only
    // sets the exit code to 1.
    bool ok = true;
    for (int v = 0; v < kShotVariants; ++v)
        ok = write(folder, "rifle-shot-" + std::to_string(v + 1), rifleShot(v)) && ok;
    for (int v = 0; v < kHitVariants; ++v) ok = write(folder, "hit-" + std::to_string(v + 1), hit(v)) && ok;
    for (int v = 0; v < kDeathVariants; ++v) ok = write(folder, "death-" + std::to_string(v + 1), deathCry(v)) && ok;
    // Counts up through both speakers, 600 to 605 and then 606 to 611. Inserting a reply or a
    // speaker shifts the seeds, and so the sound, of those after it.
    uint32_t seed = 600;
    for (const Speaker& speaker : kSpeakers) {
        for (int v = 0; v < kReplyVariants; ++v) {
            const std::string n = std::string(speaker.side) + "-" + std::to_string(v + 1);
            ok = write(folder, "order-" + n, reply(speaker, kOrderReplies[v], seed++)) && ok;
            ok = write(folder, "select-" + n, reply(speaker, kSelectReplies[v], seed++)) && ok;
        }
    }
    ok = write(folder, "click", click()) && ok;
    ok = write(folder, "victory", victory()) && ok;
    ok = write(folder, "defeat", defeat()) && ok;
    ok = write(folder, "ambient", ambient()) && ok;
    return ok ? 0 : 1;
}
