#pragma once

// The game's sound: what the world and the player do, heard through the engine's sound output from
// where the camera is. Once a frame, after the frame ran, it reads
// - the world's events: each shot (a rifle shot at the shooter), hit and death (a cry), placed where
//   they happened;
// - the player's actions: a reply of the unit's side to a selection or an order, from the unit;
// - the developer window's button clicks, and the mission's end (a victory or a defeat phrase);
// - the M key, which mutes and unmutes;
// and keeps the ambient loop of wind and birds going. It only reads the game: nothing it does changes
// the game's state. The volumes are the player's (the "Sound" part of the developer window and the pause
// menu's settings), the game's settings' volumes, which it keeps in the player's settings file.
//
// Threading: application thread, like the game context it reads.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <glm/mat4x4.hpp>
#include <memory>
#include <string>
#include <vector>

#include "orvel/audio/AudioOutput.h"
#include "orvel/audio/Sound.h"
#include "orvel/render/Renderer.h"

namespace orvel {
struct AppState;
}  // namespace orvel

namespace halvo {

class GameContext;

class GameSounds {
public:
    enum Sound : orvel::SoundId {
        RifleShot,
        Hit,
        Death,
        OrderGoodGuys,
        OrderBadGuys,
        SelectGoodGuys,
        SelectBadGuys,
        Click,
        Victory,
        Defeat,
        Ambient,
        kSoundCount
    };
    // Below the game's data folder (the working directory).
    static constexpr const char* kSoundFolder = "sounds";
    // A reply is not started within this long of the last one, so that quick clicks do not chatter.
    static constexpr float kReplyGapSeconds = 0.3f;
    // The game's sounds and their files in `folder`.
    static std::vector<orvel::SoundDefinition> definitions(const std::filesystem::path& folder = kSoundFolder);
    // $XDG_CONFIG_HOME/halvo/settings (~/.config/halvo/settings); empty without a home.
    static std::filesystem::path defaultSettingsFile();

    // Takes the game's settings' volumes, starts the output on `device` (empty: the system's default),
    // and saves the game's settings to `settingsFile` (none when empty) when the volumes change.
    explicit GameSounds(GameContext& game, std::filesystem::path settingsFile = defaultSettingsFile(),
                        std::string device = {});
    ~GameSounds();
    GameSounds(const GameSounds&) = delete;
    GameSounds& operator=(const GameSounds&) = delete;

    // Once a frame, after the game's frame.
    void update(const orvel::AppState& input);
    // Saves what is not saved yet, even while a slider is held.
    void save();

    const orvel::SoundVolumes& volumes() const { return volumes_; }
    // Takes new volumes into the game's settings and saves them once no slider is held (`held`: the
    // caller's slider is, until it calls save).
    void setVolumes(const orvel::SoundVolumes& volumes, bool held = false);
    orvel::AudioOutput& output() { return *output_; }
    const std::filesystem::path& settingsFile() const { return settingsFile_; }

private:
    friend class orvel::RenderCallbackLink<GameSounds>;
    // The "Sound" part of the developer window.
    void render(orvel::RenderPass pass, const glm::mat4& view, const glm::mat4& projection);
    void hearWorld();
    void hearPlayer(double now);
    void hearMissionEnd();
    void saveIfChanged();

    GameContext& game_;
    std::filesystem::path settingsFile_;
    orvel::SoundVolumes volumes_;
    std::unique_ptr<orvel::AudioOutput> output_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    uint64_t eventsSeen_ = 0;
    uint64_t clicksSeen_ = 0;
    double lastReplySeconds_ = -1.0e9;
    bool ended_ = false;
    bool unsaved_ = false;
    // A slider of the developer window is held: the volumes are saved when it is let go.
    bool editing_ = false;
    // Last, so that the renderer no longer reaches this object while its other members go.
    orvel::RenderCallbackLink<GameSounds> renderCallback_;
};

}  // namespace halvo
