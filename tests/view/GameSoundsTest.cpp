// The game's sound on the null backend: what the world and the player do is asked of the engine's
// sound output at the right place, the M key mutes and the settings keep it, and every sound the game
// names was built.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <glm/geometric.hpp>

#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/GameSounds.h"
#include "halvo/view/PlayerSettings.h"
#include "orvel/audio/SoundSettings.h"
#include "orvel/audio/WaveFile.h"
#include "support/GameOnNullKit.h"
#include "support/SoldiersMission.h"
#include "support/TempDir.h"

using namespace std::chrono_literals;
using halvo::GameSounds;
using testsupport::GameOnNullKit;
using testsupport::PlacedSoldier;

namespace {

// Attaches the game's sounds to a game on the null backend and records the voices the sound output
// plans, so that a test can ask which sounds started and where. A test calls start() before it
// uses the game, the sounds or units_; settings it wants read go into settings_ before that. The
// hook that start() installs then runs after each frame, updates the sounds and adds new voices to
// heard_. heard() filters that record by sound, and heardAt() compares its places with a point in
// the world.
class GameSoundsTest : public testing::Test {
protected:
    // Starts the game with `soldiers` and its sound, which plays into this program's own file.
    void start(const std::vector<PlacedSoldier>& soldiers, const std::string& more = "") {
        game_ = std::make_unique<GameOnNullKit>(testsupport::soldiersMission(soldiers, more));
        ASSERT_TRUE(game_->ok());
        // As the game starts: the settings read once, the sound taking its volumes from them.
        game_->game().setSettings(halvo::readPlayerSettings(settings_));
        sounds_ = std::make_unique<GameSounds>(game_->game(), settings_);
        // The hook and the mission come only after the output plays, so the mission's first sounds
        // do not fall into its start-up.
        ASSERT_EQ(sounds_->output().waitUntilStarted(60s), orvel::AudioOutput::State::Playing);
        // The sounds are updated before the voices are read, so a voice is recorded in the same
        // frame that starts it.
        game_->afterFrame = [this] {
            sounds_->update(game_->state());
            for (const orvel::PlannedVoice& v : sounds_->output().planner().voices()) {
                // A voice is new when its generation is above the highest of the earlier frames:
                // with lastGeneration_ at 4, voices of generations 3, 5 and 6 add the last two.
                if (v.active && v.generation > lastGeneration_) heard_.push_back(v);
            }
            // The mark rises only after the whole list was compared. Raised inside the first loop,
            // a 6 standing before a 5 would make the 5 look old and lose it.
            for (const orvel::PlannedVoice& v : sounds_->output().planner().voices()) {
                lastGeneration_ = std::max(lastGeneration_, v.generation);
            }
        };
        game_->game().loadMission(halvo::GameContext::kDefaultMission);
        // The units appear while frames run. Tests index units_ in the order of the soldiers they
        // passed in.
        ASSERT_TRUE(game_->runUntil([&] { return game_->units().size() == soldiers.size(); }));
        units_ = game_->units();
    }
    void TearDown() override {
        // The hook uses sounds_, so it goes first; the sounds were built on the game, so they go
        // before it. A test that failed before start() has no game here.
        if (game_) game_->afterFrame = nullptr;
        sounds_.reset();
        game_.reset();
    }

    // The voices started since the test began that play `sound`.
    std::vector<orvel::PlannedVoice> heard(GameSounds::Sound sound) const {
        std::vector<orvel::PlannedVoice> found;
        for (const orvel::PlannedVoice& v : heard_) {
            if (v.sound == sound) found.push_back(v);
        }
        return found;
    }
    static bool heardAt(const std::vector<orvel::PlannedVoice>& voices, const glm::vec3& at) {
        // A voice without a place never matches, whatever its position holds. The 0.3 allows for a
        // unit that shifted a little after its sound began.
        return std::any_of(voices.begin(), voices.end(), [&](const orvel::PlannedVoice& v) {
            return v.placed && glm::distance(v.position, at) < 0.3f;
        });
    }
    void key(orvel::Key which) {
        // Both changes come before the frame, so the frame sees a tap whose key is already up
        // again.
        game_->state().keyboard->update(which, true, 0);
        game_->state().keyboard->update(which, false, 0);
        game_->frame();
    }

    testsupport::TempDir config_;
    // Its initialiser reads config_, so config_ has to stay declared above it.
    std::filesystem::path settings_ = config_.path() / "halvo" / "settings";
    std::unique_ptr<GameOnNullKit> game_;
    std::unique_ptr<GameSounds> sounds_;
    std::vector<halvo::Unit*> units_;
    std::vector<orvel::PlannedVoice> heard_;
    uint32_t lastGeneration_ = 0;
};

}  // namespace

TEST(GameSoundFiles, EverySoundTheGameNamesWasBuiltAndReads) {
    for (const orvel::SoundDefinition& sound :
         GameSounds::definitions(std::filesystem::path(HALVO_GAME_DIR) / GameSounds::kSoundFolder)) {
        // With no files the loop below would check nothing and the sound would pass.
        ASSERT_FALSE(sound.files.empty()) << sound.name;
        for (const std::filesystem::path& file : sound.files) {
            orvel::WaveSound wave;
            ASSERT_TRUE(orvel::readWaveFile(file, wave)) << file;
            EXPECT_EQ(wave.channels, 1) << file << ": placed sounds are mono";
            EXPECT_GT(wave.seconds(), 0.01f) << file;
            // A looping sound may run for up to a minute; one played once has to end within three
            // seconds.
            EXPECT_LT(wave.seconds(), sound.loop ? 60.0f : 3.0f) << file;
        }
    }
}

TEST_F(GameSoundsTest, ShotsHitsAndDeathsAreHeardWhereTheyHappen) {
    // Two enemies in range of each other, far enough apart to be heard as two places from the camera;
    // the BadGuy has one shot's health left.
    start({{{-4.5f, 0.5f, 0}, "GoodGuys"}, {{4.5f, 0.5f, 0}, "BadGuys"}});
    halvo::Unit* good = units_[0];
    halvo::Unit* bad = units_[1];
    bad->setHealth(halvo::kShotDamage, nullptr, glm::vec3(0.0f));
    // No order is given: the two open fire by themselves, and the first hit on the BadGuy kills
    // it.
    ASSERT_TRUE(game_->runUntil([&] { return !bad->alive(); }));
    game_->frames(2);
    // The two stand 9 apart, from x = -4.5 to 4.5, so a sound placed at the wrong one misses
    // heardAt's 0.3 by far.
    EXPECT_TRUE(heardAt(heard(GameSounds::RifleShot), good->chest())) << "the shot from the shooter";
    EXPECT_TRUE(heardAt(heard(GameSounds::Hit), bad->chest())) << "the hit at its target";
    EXPECT_TRUE(heardAt(heard(GameSounds::Death), bad->position())) << "the cry where it fell";
}

TEST_F(GameSoundsTest, ASelectionAndAnOrderAreAnsweredByTheUnitsSide) {
    start({{{-6, 0.5f, -6}, "GoodGuys"}, {{12, 0.5f, 12}, "BadGuys"}});
    // The order further down needs the mesh to find a path.
    ASSERT_TRUE(game_->runUntil([&] { return units_[0]->navigationMeshLoaded(); }));
    // The GoodGuy selected by a Shift drag round it, then ordered across the field.
    game_->state().keyboard->update(orvel::Key::LeftShift, true, orvel::Modifier::LeftShift);
    const halvo::PixelPosition at = game_->pixelOf(units_[0]->position());
    // The drag reaches 30 pixels past the soldier on each side: round (400, 300) it runs from
    // (370, 270) to (430, 330). Press and release fall in different frames, with the pointer moved
    // between them.
    game_->mouseAt({at.x - 30, at.y - 30});
    game_->state().mouse->setButton(orvel::MouseButton::Left, true);
    game_->frame();
    game_->mouseAt({at.x + 30, at.y + 30});
    game_->state().mouse->setButton(orvel::MouseButton::Left, false);
    game_->frame();
    game_->state().keyboard->update(orvel::Key::LeftShift, false, 0);
    ASSERT_EQ(game_->game().squad().size(), 1u);
    EXPECT_TRUE(heardAt(heard(GameSounds::SelectGoodGuys), units_[0]->chest()));

    // Past the gap between replies, the order.
    const auto wait =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(int(GameSounds::kReplyGapSeconds * 1000) + 50);
    while (std::chrono::steady_clock::now() < wait) game_->frame();
    // A right click on the ground, pressed and released within one frame.
    game_->mouseAt(game_->pixelOf({5, 0, -5}));
    game_->state().mouse->setButton(orvel::MouseButton::Right, true);
    game_->state().mouse->setButton(orvel::MouseButton::Right, false);
    game_->frame();
    ASSERT_TRUE(game_->answerClicks());
    ASSERT_TRUE(units_[0]->walk().walking()) << "the order was given";
    EXPECT_TRUE(heardAt(heard(GameSounds::OrderGoodGuys), units_[0]->chest()));
    EXPECT_TRUE(heard(GameSounds::OrderBadGuys).empty());
    EXPECT_TRUE(heard(GameSounds::SelectBadGuys).empty());
}

TEST_F(GameSoundsTest, TheMissionsEndingIsHeardOnce) {
    start({{{0, 0.5f, 0}, "GoodGuys"}});
    game_->game().world().setEndMessage("Defeat");
    // The message stays set through all three frames, so a sound started for its presence, not its
    // arrival, would be counted three times.
    game_->frames(3);
    EXPECT_EQ(heard(GameSounds::Defeat).size(), 1u);
    EXPECT_TRUE(heard(GameSounds::Victory).empty());
}

TEST_F(GameSoundsTest, TheMKeyMutesAndTheSettingsKeepItForTheNextRun) {
    halvo::PlayerSettings settings;
    orvel::SoundVolumes& quiet = settings.volumes;
    quiet.category[size_t(orvel::SoundCategory::Ambient)] = 0.25f;
    // This has nothing to do with sound; it is here to show that saving the mute leaves the other
    // settings alone.
    settings.squadDrag = true;
    ASSERT_TRUE(halvo::writePlayerSettings(settings_, settings));
    start({{{0, 0.5f, 0}, "GoodGuys"}});
    EXPECT_EQ(sounds_->volumes(), quiet) << "the settings were read";
    key(orvel::Key::KeyM);
    EXPECT_TRUE(sounds_->volumes().muted);
    // GameSounds' own volumes and those of the output are checked apart, since the key has to
    // reach both.
    EXPECT_TRUE(sounds_->output().volumes().muted);
    halvo::PlayerSettings expected = settings;
    expected.volumes.muted = true;
    EXPECT_EQ(halvo::readPlayerSettings(settings_), expected) << "saved at once, with the other settings as they were";
    key(orvel::Key::KeyM);
    EXPECT_FALSE(sounds_->volumes().muted);
    // The second press is saved too, which brings the file back to what the test wrote.
    EXPECT_EQ(halvo::readPlayerSettings(settings_), settings);
}

TEST_F(GameSoundsTest, MuteAnswersTheKeyThePlayerBoundToIt) {
    halvo::PlayerSettings settings;
    std::string why;
    ASSERT_TRUE(settings.keys.bind(halvo::KeyAction::Mute, 0, orvel::Key::KeyK, why)) << why;
    // Written before start(), which reads the file once and hands the key bindings to the game.
    ASSERT_TRUE(halvo::writePlayerSettings(settings_, settings));
    start({{{0, 0.5f, 0}, "GoodGuys"}});
    key(orvel::Key::KeyM);
    EXPECT_FALSE(sounds_->volumes().muted) << "M is no longer the mute key";
    key(orvel::Key::KeyK);
    EXPECT_TRUE(sounds_->volumes().muted);
}
