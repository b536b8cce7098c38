// The voices' plan: ranking, merging, variation and the mix's headroom.

#include "orvel/audio/VoicePlanner.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <limits>

namespace orvel {

// The per-sound tables take their sizes from the member sounds_, not from the moved-from
// parameter. This works because sounds_ is declared before them and so is initialised first.
VoicePlanner::VoicePlanner(std::vector<SoundDefinition> sounds, uint32_t seed)
    : sounds_(std::move(sounds)),
      variantSeconds_(sounds_.size()),
      lastVariant_(sounds_.size(), 0),
      loopWanted_(sounds_.size(), false),
      random_(seed) {}

void VoicePlanner::setVariantSeconds(std::vector<std::vector<float>> seconds) {
    // A list shorter than the sounds is filled with empty entries, which makes those sounds
    // unplayable instead of leaving their ids out of range.
    seconds.resize(sounds_.size());
    variantSeconds_ = std::move(seconds);
    ready_ = true;
}

void VoicePlanner::request(const PlayRequest& play) {
    // The id is checked before it is used as an index. Turning away sounds without variants here
    // lets start() read a variant's length unchecked.
    if (!ready_ || play.sound >= sounds_.size() || variantSeconds_[play.sound].empty() ||
        requests_.size() >= kMaxRequestsPerPlan) {
        ++dropped_;
        return;
    }
    requests_.push_back(play);
}

// Only records the wish; the next plan() compares it with the loops that are playing.
void VoicePlanner::setLoop(SoundId sound, bool playing) {
    if (sound < loopWanted_.size()) loopWanted_[sound] = playing;
}

size_t VoicePlanner::activeVoices() const {
    return size_t(std::count_if(voices_.begin(), voices_.end(), [](const PlannedVoice& v) { return v.active; }));
}

float VoicePlanner::audibilityOf(const PlayRequest& play, const Listener& listener) const {
    const float gain = sounds_[play.sound].gain * play.gain;
    return play.placed ? gain * distanceGain(glm::distance(play.position, listener.position)) : gain;
}

PlannedVoice* VoicePlanner::mergeTarget(const PlayRequest& play, double now, const Listener& listener) {
    // The reach grows with distance: at 20 units from the listener it is 1.5 + 0.1 × 20 = 3.5
    // units. The first voice within reach is taken, not the nearest.
    const float spread = kMergeDistance + kMergeSpread * glm::distance(play.position, listener.position);
    for (PlannedVoice& voice : voices_) {
        if (!voice.active || voice.loop || voice.sound != play.sound || voice.placed != play.placed ||
            now - voice.startSeconds >= kMergeSeconds) {
            continue;
        }
        if (!play.placed || glm::distance(voice.position, play.position) <= spread) return &voice;
    }
    return nullptr;
}

// Loops are never given up, and a one-shot gives way only to a strictly louder request, so an
// equal one does not cut it off.
PlannedVoice* VoicePlanner::voiceFor(float audibility) {
    PlannedVoice* quietest = nullptr;
    for (PlannedVoice& voice : voices_) {
        if (!voice.active) return &voice;
        if (!voice.loop && (quietest == nullptr || voice.audibility < quietest->audibility)) quietest = &voice;
    }
    return quietest != nullptr && quietest->audibility < audibility ? quietest : nullptr;
}

uint16_t VoicePlanner::pickVariant(SoundId sound) {
    const size_t count = variantSeconds_[sound].size();
    // Also keeps count - 2 below from wrapping round.
    if (count <= 1) return 0;
    // Never the same variant twice in a row.
    std::uniform_int_distribution<size_t> pick(0, count - 2);
    size_t variant = pick(random_);
    // Stepping over the last variant keeps the others equally likely: with 4 variants and 1 played
    // last, picks 0, 1, 2 become 0, 2, 3.
    if (variant >= lastVariant_[sound]) ++variant;
    lastVariant_[sound] = uint16_t(variant);
    return uint16_t(variant);
}

float VoicePlanner::vary(float base, float variation) {
    if (variation <= 0.0f) return base;
    std::uniform_real_distribution<float> factor(1.0f - variation, 1.0f + variation);
    return base * factor(random_);
}

// Takes over the voice whether it is free or still playing; the new generation tells the two plays
// apart. Audibility is left to plan().
void VoicePlanner::start(PlannedVoice& voice, const PlayRequest& play, bool loop, double now) {
    const SoundDefinition& sound = sounds_[play.sound];
    voice.generation = ++generation_;
    voice.active = true;
    voice.sound = play.sound;
    voice.variant = pickVariant(play.sound);
    voice.placed = play.placed;
    voice.loop = loop;
    voice.category = sound.category;
    voice.position = play.position;
    voice.pitch = vary(1.0f, sound.pitchVariation);
    voice.playGain = vary(sound.gain * play.gain, sound.gainVariation);
    voice.gain = voice.playGain;
    voice.plays = 1;
    voice.startSeconds = now;
    // Needs the variant and pitch chosen above: a 2 s variant at pitch 1.25 ends after 1.6 s.
    // Loops ignore this time.
    voice.endSeconds = now + double(variantSeconds_[play.sound][voice.variant] / voice.pitch);
    ++started_;
}

void VoicePlanner::stop(PlannedVoice& voice) {
    voice.active = false;
    voice.generation = ++generation_;
}

void VoicePlanner::plan(double now, const Listener& listener, const SoundVolumes& volumes) {
    // Zero on the first plan and when the clock steps back, so the mix gain's recovery never runs
    // backwards.
    const double elapsed = planned_ ? std::max(0.0, now - lastPlanSeconds_) : 0.0;
    planned_ = true;
    lastPlanSeconds_ = now;
    // Finished one-shots go first, so that their voices are free for this plan's loops and
    // requests. Unlike stop(), this leaves the generation alone.
    for (PlannedVoice& voice : voices_) {
        if (voice.active && !voice.loop && voice.endSeconds <= now) voice.active = false;
    }
    if (ready_) {
        // Comparing wanted with playing keeps one voice per loop however often it is asked for,
        // and a loop that found no voice is tried again in the next plan.
        for (SoundId sound = 0; sound < SoundId(sounds_.size()); ++sound) {
            auto playing = std::find_if(voices_.begin(), voices_.end(),
                                        [&](const PlannedVoice& v) { return v.active && v.loop && v.sound == sound; });
            if (playing != voices_.end() && !loopWanted_[sound]) {
                stop(*playing);
            } else if (playing == voices_.end() && loopWanted_[sound] && !variantSeconds_[sound].empty()) {
                // A loop outranks every one-shot.
                if (PlannedVoice* voice = voiceFor(std::numeric_limits<float>::max())) {
                    start(*voice, PlayRequest{sound, glm::vec3(0.0f), false, 1.0f}, true, now);
                }
            }
        }
    }

    ranked_.clear();
    for (const PlayRequest& play : requests_) ranked_.push_back({play, audibilityOf(play, listener)});
    requests_.clear();
    // Loudest first, so a voice started in this plan is not taken by a later request of the same
    // plan. Equal requests keep the order they were asked in.
    std::stable_sort(ranked_.begin(), ranked_.end(),
                     [](const Ranked& a, const Ranked& b) { return a.audibility > b.audibility; });
    for (const Ranked& r : ranked_) {
        if (PlannedVoice* voice = mergeTarget(r.play, now, listener)) {
            ++voice->plays;
            // Grows from playGain, since growing from the merged gain would compound: 4 plays give
            // twice one play's gain, 9 or more give three times.
            voice->gain = voice->playGain * std::min(std::sqrt(float(voice->plays)), kMaxMergedGain);
            voice->audibility = r.audibility * voice->gain / voice->playGain;
            ++merged_;
            continue;
        }
        PlannedVoice* voice = voiceFor(r.audibility);
        if (voice == nullptr) {
            ++dropped_;
            continue;
        }
        start(*voice, r.play, false, now);
        // Set at once because voiceFor() may compare this voice with the requests still to come.
        voice->audibility = r.audibility;
    }

    // Each channel's sum, as if every voice's peaks met: a voice counts whole on the side it is heard
    // from (and when centred), and less on the other side as it moves over (no stereo panning gives
    // the far side more).
    float left = 0.0f, right = 0.0f;
    for (PlannedVoice& voice : voices_) {
        if (!voice.active) continue;
        voice.heardFrom = voice.placed ? toListenerFrame(listener, voice.position) : glm::vec3(0.0f);
        const float length = glm::length(voice.heardFrom);
        const float distance = voice.placed ? distanceGain(length) : 1.0f;
        // Replaces the ranking estimate with the gain after variation and merges, at the
        // listener's present position; the next plan's voiceFor() compares against it. The volumes
        // count only towards the mix, not the ranking.
        voice.audibility = voice.gain * distance;
        const float heard = voice.audibility * volumes.of(voice.category);
        const float side = length > 0.0f ? voice.heardFrom.x / length : 0.0f;
        // A voice at side 0.6 adds all of itself to the right and 0.4 of itself to the left.
        left += heard * (side <= 0.0f ? 1.0f : 1.0f - side);
        right += heard * (side >= 0.0f ? 1.0f : 1.0f + side);
    }
    const float sum = std::max(left, right) * volumes.heard();
    const float wanted = sum > kMixHeadroom ? kMixHeadroom / sum : 1.0f;
    // Falls at once but rises by at most 0.5 a second: a sum of 1.8 sets 0.5, and a quiet mix then
    // needs a full second to return to 1.
    mixGain_ = std::min(wanted, mixGain_ + float(elapsed) * kMixRecoveryPerSecond);
}

}  // namespace orvel
