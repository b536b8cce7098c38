/*
 * Turns what happened in a frame into calls on the audio output. The constructor builds the output
 * from a table of recipes and notes the present event and click counts; update then places the
 * listener, plays what is new since those counts and lastly updates the output. Volume changes
 * from the mute key, the sliders and callers pass through setVolumes, which hands them to the
 * output and the game's settings, while saveIfChanged writes the file later, when no slider is
 * held.
 */
#include "halvo/view/GameSounds.h"

#include <imgui.h>

#include <glm/matrix.hpp>

#include "halvo/game/EngineContext.h"
#include "halvo/game/GameContext.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/DeveloperMenu.h"
#include "orvel/audio/SoundSettings.h"
#include "orvel/core/GameFolders.h"
#include "orvel/platform/Platform.h"

namespace halvo {

namespace {

using orvel::SoundCategory;

// Must name the window the developer menu draws, so that the sound's part joins it.
constexpr const char* kDeveloperWindow = "Developer tools";
constexpr float kHitGain = 0.5f;

struct Recipe {
    GameSounds::Sound sound;
    const char* stem;
    int variants;
    SoundCategory category;
    float gain;
    float pitchVariation;
    float gainVariation;
    bool loop;
};

// The files soundgen writes: "<stem>-<n>.wav" for n = 1 … variants, or "<stem>.wav" for one.
constexpr Recipe kRecipes[] = {
    {GameSounds::RifleShot, "rifle-shot", 4, SoundCategory::Effects, 0.8f, 0.06f, 0.15f, false},
    {GameSounds::Hit, "hit", 3, SoundCategory::Effects, 0.6f, 0.08f, 0.15f, false},
    {GameSounds::Death, "death", 3, SoundCategory::Voices, 0.9f, 0.08f, 0.1f, false},
    {GameSounds::OrderGoodGuys, "order-goodguys", 3, SoundCategory::Voices, 1.0f, 0.04f, 0.05f, false},
    {GameSounds::OrderBadGuys, "order-badguys", 3, SoundCategory::Voices, 1.0f, 0.04f, 0.05f, false},
    {GameSounds::SelectGoodGuys, "select-goodguys", 3, SoundCategory::Voices, 1.0f, 0.04f, 0.05f, false},
    {GameSounds::SelectBadGuys, "select-badguys", 3, SoundCategory::Voices, 1.0f, 0.04f, 0.05f, false},
    {GameSounds::Click, "click", 1, SoundCategory::Effects, 0.5f, 0.03f, 0.0f, false},
    {GameSounds::Victory, "victory", 1, SoundCategory::Voices, 0.9f, 0.0f, 0.0f, false},
    {GameSounds::Defeat, "defeat", 1, SoundCategory::Voices, 0.9f, 0.0f, 0.0f, false},
    {GameSounds::Ambient, "ambient", 1, SoundCategory::Ambient, 0.5f, 0.0f, 0.0f, true},
};
// Only the number of rows is checked here: a sound listed twice would pass and leave another with
// an empty definition.
static_assert(std::size(kRecipes) == GameSounds::kSoundCount);

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The camera as the listener: its place and its view's axes, from the inverse of the view matrix.
orvel::Listener listenerOf(const glm::mat4& view) {
    // The view matrix takes world to camera, so its inverse holds the camera in world space:
    // columns 0 to 2 are its axes and column 3 its position. Taking column 2 as forward relies on
    // a view that looks along +Z.
    const glm::mat4 camera = glm::inverse(view);
    orvel::Listener listener;
    listener.right = glm::vec3(camera[0]);
    listener.up = glm::vec3(camera[1]);
    listener.forward = glm::vec3(camera[2]);
    listener.position = glm::vec3(camera[3]);
    return listener;
}

GameSounds::Sound replyOf(PlayerAction::Kind kind, UnitFaction side) {
    if (kind == PlayerAction::Kind::Ordered)
        return side == GoodGuys ? GameSounds::OrderGoodGuys : GameSounds::OrderBadGuys;
    return side == GoodGuys ? GameSounds::SelectGoodGuys : GameSounds::SelectBadGuys;
}

}  // namespace

// Each recipe lands at the index of its sound id, so the rows may stand in any order. "hit" with 3
// variants yields hit-1.wav to hit-3.wav, "click" with 1 just click.wav.
std::vector<orvel::SoundDefinition> GameSounds::definitions(const std::filesystem::path& folder) {
    std::vector<orvel::SoundDefinition> sounds(kSoundCount);
    for (const Recipe& r : kRecipes) {
        orvel::SoundDefinition& d = sounds[r.sound];
        d.name = r.stem;
        for (int v = 1; v <= r.variants; ++v) {
            std::string file = r.stem;
            if (r.variants > 1) file.append("-").append(std::to_string(v));
            d.files.push_back(folder / file.append(".wav"));
        }
        d.category = r.category;
        d.gain = r.gain;
        d.pitchVariation = r.pitchVariation;
        d.gainVariation = r.gainVariation;
        d.loop = r.loop;
    }
    return sounds;
}

std::filesystem::path GameSounds::defaultSettingsFile() { return defaultPlayerSettingsFile(); }

// The counts start at their present values, so that events and clicks from before this object are
// not played.
GameSounds::GameSounds(GameContext& game, std::filesystem::path settingsFile, std::string device)
    : game_(game),
      settingsFile_(std::move(settingsFile)),
      volumes_(game.settings().volumes),
      output_(std::make_unique<orvel::AudioOutput>(definitions(), std::move(device))),
      eventsSeen_(game.world().events().count()),
      clicksSeen_(developerButtonClicks()),
      renderCallback_(game.engine().renderer(), this) {
    output_->setVolumes(volumes_);
    output_->setLoop(Ambient, true);
}

GameSounds::~GameSounds() { save(); }

void GameSounds::save() {
    editing_ = false;
    saveIfChanged();
}

void GameSounds::setVolumes(const orvel::SoundVolumes& volumes, bool held) {
    // Set before the comparison, so that a slider held still also delays the file. A false `held`
    // does not clear it; save and render do.
    if (held) editing_ = true;
    // render passes its values every frame while its part is open; without this each of those
    // frames would count as a change.
    if (volumes == volumes_) return;
    volumes_ = volumes;
    output_->setVolumes(volumes_);
    // The whole settings are copied and only the volumes replaced, which leaves the player's other
    // settings as they are.
    PlayerSettings settings = game_.settings();
    settings.volumes = volumes_;
    game_.setSettings(settings);
    unsaved_ = true;
}

void GameSounds::saveIfChanged() {
    if (!unsaved_ || editing_ || settingsFile_.empty()) return;
    unsaved_ = false;
    writePlayerSettings(settingsFile_, game_.settings());
}

void GameSounds::update(const orvel::AppState& input) {
    const double now = secondsSince(start_);
    if (input.keyboard && !game_.inputBlocked() && game_.settings().keys.pressed(*input.keyboard, KeyAction::Mute)) {
        orvel::SoundVolumes toggled = volumes_;
        toggled.muted = !toggled.muted;
        setVolumes(toggled);
    }
    saveIfChanged();
    output_->setListener(listenerOf(game_.viewMatrix()));
    hearWorld();
    hearPlayer(now);
    hearMissionEnd();
    // The counts are only compared, so three clicks within a frame make one sound.
    if (const uint64_t clicks = developerButtonClicks(); clicks != clicksSeen_) {
        clicksSeen_ = clicks;
        output_->playAtListener(Click);
    }
    output_->update();
}

void GameSounds::hearWorld() {
    // visitSince returns the count to go on from; storing it keeps an event from being heard
    // twice.
    eventsSeen_ = game_.world().events().visitSince(eventsSeen_, [&](const WorldEvent& event) {
        switch (event.kind) {
            case WorldEvent::Kind::Shot: output_->play(RifleShot, event.position); break;
            case WorldEvent::Kind::Hit: output_->play(Hit, event.position, kHitGain); break;
            case WorldEvent::Kind::Death: output_->play(Death, event.position); break;
        }
    });
}

void GameSounds::hearPlayer(double now) {
    for (const PlayerAction& action : game_.playerActions()) {
        const auto* unit = dynamic_cast<const Unit*>(game_.world().find(action.unit));
        // The gap spans all units: selecting ten at once gets at most one reply, from the first
        // living one. After a reply at 5.0 s, an action at 5.2 s is dropped, not queued.
        if (unit == nullptr || !unit->alive() || now - lastReplySeconds_ < kReplyGapSeconds) continue;
        lastReplySeconds_ = now;
        output_->play(replyOf(action.kind, unit->faction()), unit->chest());
    }
}

void GameSounds::hearMissionEnd() {
    const std::string& message = game_.world().endMessage();
    // An empty message means that no ending is announced, and arms the phrase again for the next
    // one.
    if (message.empty()) {
        ended_ = false;
        return;
    }
    if (ended_) return;
    ended_ = true;
    // The mission words its ending; the phrase follows the word it starts with, or else whether the
    // player still has soldiers.
    bool won = game_.world().countLivingUnits(kPlayerFaction) > 0;
    // rfind from position 0 can match only at the start, so "No Victory" does not count.
    if (message.rfind("Victory", 0) == 0) won = true;
    if (message.rfind("Defeat", 0) == 0) won = false;
    output_->playAtListener(won ? Victory : Defeat);
}

void GameSounds::render(orvel::RenderPass pass, const glm::mat4&, const glm::mat4&) {
    if (pass != orvel::RenderPass::DeveloperUi || ImGui::GetCurrentContext() == nullptr) return;
    // F1 hid the window: its sound part would bring it back.
    if (!developerWindowShown()) return;
    // Begin with the name of a window already drawn this frame appends to it. End must follow
    // whatever Begin or the header returns.
    ImGui::Begin(kDeveloperWindow, nullptr, 0);
    if (ImGui::CollapsingHeader("Sound")) {
        orvel::SoundVolumes v = volumes_;
        bool held = false;
        ImGui::SliderFloat("Master volume", &v.master, 0.0f, 1.0f);
        // IsItemActive asks about the item drawn last, so it has to come right after its slider.
        held = held || ImGui::IsItemActive();
        constexpr const char* kLabels[orvel::kSoundCategoryCount] = {"Effects", "Voices", "Ambient"};
        for (size_t c = 0; c < orvel::kSoundCategoryCount; ++c) {
            ImGui::SliderFloat(kLabels[c], &v.category[c], 0.0f, 1.0f);
            held = held || ImGui::IsItemActive();
        }
        ImGui::Checkbox("Muted (M)", &v.muted);
        // Assigned here because setVolumes without `held` never clears it: once the slider is let
        // go, this lets the next update save.
        editing_ = held;
        setVolumes(v);
        if (output_->state() == orvel::AudioOutput::State::Silent) {
            ImGui::TextUnformatted("No sound device: the game plays silent");
        } else {
            ImGui::Text("%zu of %zu voices playing", output_->planner().activeVoices(), orvel::kMaxVoices);
        }
    } else {
        // With the part folded no slider of it shows, so none may hold back the save.
        editing_ = false;
    }
    ImGui::End();
}

}  // namespace halvo
