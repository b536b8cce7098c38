// The plan of the voices, without a device: the limit and its ranking, merging, variation, loops and
// the mix's headroom.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "orvel/audio/VoicePlanner.h"

using orvel::kMaxVoices;
using orvel::PlannedVoice;
using orvel::PlayRequest;
using orvel::VoicePlanner;

namespace {

// Feeds play requests to a VoicePlanner and inspects the voices it chooses. Requests gather until
// plan() is called, which takes the time in seconds as an argument, so the tests step through a
// sound's life without waiting. Within one planner the times only move forward. Lengths of the
// variants have to be set before anything can play, which the helper below does for all tests but
// the last.
constexpr float kSoundSeconds = 0.5f;

// `count` sounds of one variant each (loops where asked), every one kSoundSeconds long.
VoicePlanner planner(size_t count, float pitchVariation = 0.0f, size_t variants = 1, bool loopFirst = false) {
    std::vector<orvel::SoundDefinition> sounds(count);
    for (size_t i = 0; i < count; ++i) {
        sounds[i].name = "sound " + std::to_string(i);
        sounds[i].pitchVariation = pitchVariation;
        sounds[i].gainVariation = pitchVariation;
        sounds[i].loop = loopFirst && i == 0;
    }
    VoicePlanner p(sounds);
    // The outer list has one entry per sound and the inner one a length per variant.
    p.setVariantSeconds(std::vector<std::vector<float>>(count, std::vector<float>(variants, kSoundSeconds)));
    return p;
}

// The listener at the origin, looking along +z.
const orvel::Listener kListener{};

// The pointers lead into the planner's own voices: they must not outlive it, and a later plan
// changes what they show.
std::vector<const PlannedVoice*> active(const VoicePlanner& p) {
    std::vector<const PlannedVoice*> found;
    for (const PlannedVoice& v : p.voices()) {
        if (v.active) found.push_back(&v);
    }
    return found;
}

}  // namespace

TEST(VoicePlanner, AThousandPlaysInOnePlanKeepTheNearestVoices) {
    // Sounds of their own, so that none merge: sound i at 16 + i units straight ahead.
    VoicePlanner p = planner(1000);
    // The gain falls as 15 divided by the distance, so sound 0 gets 15/16 and each one after it is
    // quieter until the law levels off at 200 units. That leaves no ties among the nearest, and
    // the voices kept must be the lowest ids.
    for (orvel::SoundId i = 0; i < 1000; ++i) p.request({i, {0.0f, 0.0f, 16.0f + float(i)}, true, 1.0f});
    p.plan(0.0, kListener, {});
    const auto voices = active(p);
    ASSERT_EQ(voices.size(), kMaxVoices);
    for (const PlannedVoice* v : voices) EXPECT_LT(v->sound, kMaxVoices) << "a farther play was kept";
    EXPECT_EQ(p.dropped(), 1000 - kMaxVoices);
}

TEST(VoicePlanner, TheLoudestPlaysWinAtOneDistanceAndALouderLaterOneTakesTheQuietestVoice) {
    VoicePlanner p = planner(kMaxVoices + 2);
    // One play more than there are voices, with gains of 0.10, 0.11, 0.12 and so on, so sound 0 is
    // the one left out.
    for (orvel::SoundId i = 0; i < kMaxVoices + 1; ++i) p.request({i, glm::vec3(0.0f), false, 0.1f + 0.01f * float(i)});
    p.plan(0.0, kListener, {});
    std::set<orvel::SoundId> playing;
    for (const PlannedVoice* v : active(p)) playing.insert(v->sound);
    EXPECT_EQ(playing.count(0), 0u) << "the quietest gave way";
    EXPECT_EQ(playing.size(), kMaxVoices);

    // Later, a louder play takes the quietest voice (sound 1); a quieter one than every voice is dropped.
    p.request({orvel::SoundId(kMaxVoices + 1), glm::vec3(0.0f), false, 1.0f});
    p.request({0, glm::vec3(0.0f), false, 0.01f});
    // At 0.1 s the half-second sounds are still playing, so no voice is free and the new play at
    // 1.0 must take over the one at 0.11.
    p.plan(0.1, kListener, {});
    playing.clear();
    for (const PlannedVoice* v : active(p)) playing.insert(v->sound);
    EXPECT_EQ(playing.count(1), 0u);
    EXPECT_EQ(playing.count(kMaxVoices + 1), 1u);
    EXPECT_EQ(playing.count(0), 0u);
}

TEST(VoicePlanner, TheSameSoundFromNearlyTheSamePlaceWithin50msIsOneLouderVoice) {
    struct Case {
        const char* what;
        double secondPlanAt;
        glm::vec3 secondAt;
        size_t voices;
    };
    // The cases lie on both sides of each limit: 40 and 60 ms around the 50 ms window, and half a
    // unit against 8 units apart.
    for (const Case c : {Case{"a volley in one frame", 0.0, {0.5f, 0, 10}, 1}, Case{"40 ms later", 0.04, {0, 0, 10}, 1},
                         Case{"60 ms later", 0.06, {0, 0, 10}, 2}, Case{"8 units aside", 0.0, {8, 0, 10}, 2}}) {
        SCOPED_TRACE(c.what);
        VoicePlanner p = planner(1);
        for (int i = 0; i < 10; ++i) p.request({0, {0, 0, 10}, true, 1.0f});
        p.plan(0.0, kListener, {});
        for (int i = 0; i < 10; ++i) p.request({0, c.secondAt, true, 1.0f});
        p.plan(c.secondPlanAt, kListener, {});
        const auto voices = active(p);
        ASSERT_EQ(voices.size(), c.voices);
        // Twenty plays as one are louder than one play, by at most kMaxMergedGain.
        const float plays = c.voices == 1 ? 20.0f : 10.0f;
        // The first voice holds all twenty plays when the second batch merges, otherwise only its
        // own ten.
        EXPECT_EQ(voices.front()->plays, uint32_t(plays));
        // Gain grows with the square root of the plays, about 3.16 for ten and 4.47 for twenty,
        // before the cap is applied.
        const float expected = std::min(std::sqrt(plays), orvel::kMaxMergedGain);
        EXPECT_NEAR(voices.front()->gain, expected, 1e-4f);
    }
}

TEST(VoicePlanner, RepeatsVaryInPitchGainAndVariantWithinTheirBounds) {
    constexpr float kVariation = 0.1f;
    VoicePlanner p = planner(1, kVariation, 3);
    std::set<float> pitches;
    // A value that no variant here has, so the first play passes the comparison.
    uint16_t last = UINT16_MAX;
    for (int i = 0; i < 50; ++i) {
        // Each play 100 ms after the last, so that none merge.
        p.request({0, {0, 0, 10}, true, 1.0f});
        p.plan(0.1 * i, kListener, {});
        const PlannedVoice* newest = nullptr;
        for (const PlannedVoice* v : active(p)) {
            // At 100 ms apart, several half-second sounds overlap, so the voice just started is
            // found by its start time.
            if (newest == nullptr || v->startSeconds > newest->startSeconds) newest = v;
        }
        ASSERT_NE(newest, nullptr);
        EXPECT_GE(newest->pitch, 1.0f - kVariation);
        EXPECT_LE(newest->pitch, 1.0f + kVariation);
        EXPECT_GE(newest->gain, 1.0f - kVariation);
        EXPECT_LE(newest->gain, 1.0f + kVariation);
        EXPECT_NE(newest->variant, last) << "the same variant twice in a row";
        // A higher pitch plays faster and ends sooner: at 1.1 the half second lasts about 0.45 s.
        EXPECT_NEAR(newest->endSeconds - newest->startSeconds, kSoundSeconds / newest->pitch, 1e-4);
        last = newest->variant;
        pitches.insert(newest->pitch);
    }
    // Fifty draws may repeat a value now and then, so a few equal pitches are allowed.
    EXPECT_GT(pitches.size(), 40u);
}

TEST(VoicePlanner, AVoiceEndsWithItsSoundAndALoopKeepsItsVoiceUntilStopped) {
    VoicePlanner p = planner(kMaxVoices + 1, 0.0f, 1, true);
    p.setLoop(0, true);
    // With the loop this makes one sound too many, all at the same gain, and the loop must still
    // get a voice.
    for (orvel::SoundId i = 1; i <= kMaxVoices; ++i) p.request({i, glm::vec3(0.0f), false, 1.0f});
    p.plan(0.0, kListener, {});
    EXPECT_EQ(p.activeVoices(), kMaxVoices);
    // The iterator is kept over the later plans, which relies on the voices staying in place and
    // the loop keeping its slot.
    const auto loop = std::find_if(p.voices().begin(), p.voices().end(), [](const PlannedVoice& v) { return v.loop; });
    ASSERT_NE(loop, p.voices().end());
    EXPECT_TRUE(loop->active);

    // The two plans fall 10 ms before and after the end of the half-second sounds.
    p.plan(kSoundSeconds - 0.01, kListener, {});
    EXPECT_EQ(p.activeVoices(), kMaxVoices);
    p.plan(kSoundSeconds + 0.01, kListener, {});
    EXPECT_EQ(p.activeVoices(), 1u) << "only the loop plays on";
    const uint32_t generation = loop->generation;
    p.setLoop(0, false);
    p.plan(kSoundSeconds + 0.02, kListener, {});
    EXPECT_EQ(p.activeVoices(), 0u);
    EXPECT_NE(loop->generation, generation) << "a stopped loop tells the device to stop its source";
}

TEST(VoicePlanner, TheMixStaysUnderItsHeadroomAndComesBackSlowly) {
    VoicePlanner p = planner(kMaxVoices);
    for (orvel::SoundId i = 0; i < kMaxVoices; ++i) p.request({i, glm::vec3(0.0f), false, 1.0f});
    p.plan(0.0, kListener, {});
    float sum = 0.0f;
    for (const PlannedVoice* v : active(p)) sum += v->audibility;
    // The sum is the worst case, in which all voices peak at the same moment.
    EXPECT_LE(sum * p.mixGain(), orvel::kMixHeadroom + 1e-5f);
    const float low = p.mixGain();

    // Once every voice has ended the mix gain rises at its recovery rate, not at once.
    p.plan(kSoundSeconds + 0.1, kListener, {});
    // The last plan was at 0.0, so 0.6 s of recovery is added to the lowered gain.
    EXPECT_NEAR(p.mixGain(), low + (kSoundSeconds + 0.1f) * orvel::kMixRecoveryPerSecond, 1e-4f);
    // Ten seconds is more than the recovery needs, and the gain stops at 1 instead of rising
    // further.
    p.plan(10.0, kListener, {});
    EXPECT_FLOAT_EQ(p.mixGain(), 1.0f);
}

TEST(VoicePlanner, NothingPlaysBeforeTheSoundsAreLoadedOrForASoundWithoutFiles) {
    std::vector<orvel::SoundDefinition> sounds(2);
    VoicePlanner p(sounds);
    p.request({0, glm::vec3(0.0f), false, 1.0f});
    p.plan(0.0, kListener, {});
    EXPECT_EQ(p.activeVoices(), 0u);
    // Sound 0 now has a variant and sound 1 has none. The earlier request for sound 0 was dropped,
    // not kept, so it does not start in the next plan.
    p.setVariantSeconds({{kSoundSeconds}, {}});
    p.request({1, glm::vec3(0.0f), false, 1.0f});
    // Only two sounds are defined, so id 7 is out of range; it counts as dropped, like the other
    // two requests.
    p.request({7, glm::vec3(0.0f), false, 1.0f});
    p.plan(0.1, kListener, {});
    EXPECT_EQ(p.activeVoices(), 0u);
    EXPECT_EQ(p.dropped(), 3u);
}
