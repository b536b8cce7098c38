// Noise, filters, envelopes and the voice.

#include "tools/soundgen/Synthesis.h"

#include <algorithm>
#include <cmath>

namespace soundgen {

// Turns syllable descriptions into sample buffers, and supplies the filters, noise and buffer
// steps that other sounds are built from. Levels are not clipped here: mixing may pass 1 until
// normalise() scales the whole buffer. Filters and noise keep state between calls, so samples must
// be produced in time order, and an added or moved noise draw changes all that follows from that
// seed. Durations round to whole samples: 0.03 s is 1323.
size_t samplesFor(float seconds) { return size_t(std::lround(double(seconds) * kSampleRate)); }

namespace {

struct Coefficients {
    float cosine, alpha;
};
// `hz` must lie between 0 and half the sample rate, where the sine, and so alpha, is positive;
// that keeps the feedback stable. A higher `q` shrinks alpha and narrows the response.
Coefficients coefficients(float hz, float q) {
    const float w = 2.0f * kPi * hz / float(kSampleRate);
    return {std::cos(w), std::sin(w) / (2.0f * q)};
}

}  // namespace

Biquad Biquad::lowPass(float hz, float q) {
    const auto [c, alpha] = coefficients(hz, q);
    Biquad f;
    const float a0 = 1.0f + alpha;
    // Dividing by a0 here spares operator() a division per sample. The gain at 0 Hz comes out as
    // exactly 1.
    f.b0_ = (1.0f - c) * 0.5f / a0;
    f.b1_ = (1.0f - c) / a0;
    f.b2_ = f.b0_;
    f.a1_ = -2.0f * c / a0;
    f.a2_ = (1.0f - alpha) / a0;
    return f;
}

Biquad Biquad::highPass(float hz, float q) {
    const auto [c, alpha] = coefficients(hz, q);
    Biquad f;
    const float a0 = 1.0f + alpha;
    f.b0_ = (1.0f + c) * 0.5f / a0;
    f.b1_ = -(1.0f + c) / a0;
    f.b2_ = f.b0_;
    f.a1_ = -2.0f * c / a0;
    f.a2_ = (1.0f - alpha) / a0;
    return f;
}

Biquad Biquad::bandPass(float hz, float q) {
    const auto [c, alpha] = coefficients(hz, q);
    Biquad f;
    const float a0 = 1.0f + alpha;
    f.b0_ = alpha / a0;
    f.b1_ = 0.0f;
    f.b2_ = -alpha / a0;
    f.a1_ = -2.0f * c / a0;
    f.a2_ = (1.0f - alpha) / a0;
    return f;
}

float Biquad::operator()(float x) {
    const float y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    // Older values move first; storing `x` or `y` earlier would lose the one-sample-old value.
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
}

float Noise::brown() {
    // The leak bounds the sum: constant input 1 would settle at 0.15 / 0.015 = 10.
    brown_ = 0.985f * brown_ + 0.15f * white();
    return brown_;
}

Samples voice(const std::vector<Syllable>& syllables, uint32_t seed, float breath) {
    Noise noise(seed);
    Samples out;
    float phase = 0.0f;
    const float vibratoHz = noise.between(4.5f, 6.0f);
    for (const Syllable& s : syllables) {
        // New filters per syllable start silent, so no vowel rings into the next; `phase` does
        // carry on.
        Biquad formants[3] = {Biquad::bandPass(s.vowel.f1, 6.0f), Biquad::bandPass(s.vowel.f2, 8.0f),
                              Biquad::bandPass(s.vowel.f3, 10.0f)};
        constexpr float kFormantGains[3] = {1.0f, 0.6f, 0.3f};
        if (s.hissSeconds > 0.0f) {
            Biquad hiss = Biquad::highPass(3500.0f);
            const size_t h = samplesFor(s.hissSeconds);
            for (size_t i = 0; i < h; ++i) {
                out.push_back(0.25f * s.gain * std::sin(kPi * float(i) / float(h)) * hiss(noise.white()));
            }
        }
        const size_t n = samplesFor(s.seconds);
        // A third at most for each ramp keeps the two from overlapping. With n = 4410 (0.1 s) the
        // fade is 1323; below 3 samples it is 0 and neither division runs.
        const size_t fade = std::min(n / 3, samplesFor(0.03f));
        for (size_t i = 0; i < n; ++i) {
            const float t = float(i) / float(n);
            const float hz = (s.startHz + (s.endHz - s.startHz) * t) *
                             (1.0f + 0.015f * std::sin(2.0f * kPi * vibratoHz * float(out.size()) / kSampleRate));
            phase += hz / float(kSampleRate);
            phase -= std::floor(phase);
            // A glottal pulse: a quick opening, a slower close, then rest.
            const float pulse = phase < 0.4f ? std::sin(kPi * phase / 0.4f) : 0.0f;
            // The squared pulse averages 0.2 over a cycle, so taking off 0.25 removes most of its
            // constant offset.
            const float source = pulse * pulse - 0.25f + breath * noise.white();
            float y = 0.0f;
            for (int f = 0; f < 3; ++f) y += kFormantGains[f] * formants[f](source);
            float envelope = 1.0f;
            if (i < fade) envelope = float(i) / float(fade);
            if (n - i < fade) envelope = float(n - i) / float(fade);
            out.push_back(y * envelope * s.gain);
        }
        out.resize(out.size() + samplesFor(s.pauseSeconds), 0.0f);
    }
    return out;
}

void mixInto(Samples& into, const Samples& source, size_t at, float gain) {
    if (into.size() < at + source.size()) into.resize(at + source.size(), 0.0f);
    for (size_t i = 0; i < source.size(); ++i) into[at + i] += gain * source[i];
}

void normalise(Samples& samples, float peak) {
    float largest = 0.0f;
    for (float s : samples) largest = std::max(largest, std::abs(s));
    // An empty or silent buffer stays as it is, avoiding a division by zero.
    if (largest <= 0.0f) return;
    for (float& s : samples) s *= peak / largest;
}

void fadeEnds(Samples& samples, float seconds) {
    // Half the buffer at most, so that no sample is scaled by both ramps.
    const size_t n = std::min(samples.size() / 2, samplesFor(seconds));
    for (size_t i = 0; i < n; ++i) {
        const float w = float(i) / float(n);
        samples[i] *= w;
        samples[samples.size() - 1 - i] *= w;
    }
}

void makeLoop(Samples& samples, float seconds) {
    // At most half, so the tail read below is never a sample already overwritten. Sample 0 becomes
    // the old samples[length], which is what followed the last sample kept.
    const size_t overlap = std::min(samples.size() / 2, samplesFor(seconds));
    const size_t length = samples.size() - overlap;
    // The start fades in while the tail that follows the loop's end fades out over it (equal power).
    for (size_t i = 0; i < overlap; ++i) {
        const float w = float(i) / float(overlap) * 0.5f * kPi;
        samples[i] = samples[i] * std::sin(w) + samples[length + i] * std::cos(w);
    }
    samples.resize(length);
}

}  // namespace soundgen
