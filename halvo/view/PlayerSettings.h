#pragma once

// What the player sets in the pause menu's "Settings", kept between runs in one text file,
// $XDG_CONFIG_HOME/halvo/settings (~/.config/halvo/settings), a "name = value" a line:
//
//     # halvo settings
//     master = 1
//     effects = 1
//     voices = 1
//     ambient = 1
//     muted = false
//     multisampling = auto
//     fullscreen = false
//     window = 1280x720
//     camera-speed = 5
//     edge-scroll-speed = 15
//     squad-drag = false
//     key.fly-forward = Z
//     key.pause = P Pause
//     ...
//
// A missing file gives the defaults, with one log line; so does a damaged one (a line that is not "name = value", an
// unknown or repeated name, a value out of range, a key of two actions), with one log line saying why.
// Where there is no settings file yet but the sound's own file of earlier games (`sound` beside it),
// its volumes are taken over once: the settings file is written with them, and read from then on. The
// file is written whole or not at all. Options on the command line win over the file (app/).
//
// Threading: free functions; any thread, one writer of a file at a time.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "halvo/view/KeyBindings.h"
#include "orvel/audio/Sound.h"

namespace halvo {

struct PlayerSettings {
    // The sides of a window the settings accept, as the command line does.
    static constexpr uint32_t kMinimumSide = 64;
    static constexpr uint32_t kMaximumSide = 16384;
    static constexpr uint32_t kDefaultWidth = 1280;
    static constexpr uint32_t kDefaultHeight = 720;
    // World units per second: the keys' flight and the window edges' scroll.
    static constexpr float kDefaultCameraSpeed = 5.0f;
    static constexpr float kDefaultEdgeScrollSpeed = 15.0f;
    static constexpr float kMinimumSpeed = 1.0f;
    static constexpr float kMaximumCameraSpeed = 50.0f;
    static constexpr float kMaximumEdgeScrollSpeed = 100.0f;
    static constexpr uint64_t kMaxFileBytes = 64 * 1024;
    // The file's name in the user's settings folder, and the sound's file of earlier games beside it.
    static constexpr const char* kFileName = "settings";
    static constexpr const char* kOldSoundFileName = "sound";

    orvel::SoundVolumes volumes;
    // Samples per pixel (0, 2, 4 or 8); none for the game's own choice.
    std::optional<uint32_t> multisample;
    bool fullscreen = false;
    uint32_t width = kDefaultWidth;
    uint32_t height = kDefaultHeight;
    float cameraSpeed = kDefaultCameraSpeed;
    float edgeScrollSpeed = kDefaultEdgeScrollSpeed;
    // A plain left drag selects the squad inside its rectangle, as a Shift drag does.
    bool squadDrag = false;
    KeyBindings keys;

    bool operator==(const PlayerSettings&) const = default;
};

std::string formatPlayerSettings(const PlayerSettings& settings);
// The settings the text gives (names left out keep their defaults); nothing, with `why` set, when it is
// damaged.
std::optional<PlayerSettings> parsePlayerSettings(std::string_view text, std::string& why);

// $XDG_CONFIG_HOME/halvo/settings (~/.config/halvo/settings); empty without a home.
std::filesystem::path defaultPlayerSettingsFile();
PlayerSettings readPlayerSettings(const std::filesystem::path& file);
// Makes the file's folder if need be. Returns false, and logs why, when the file could not be written.
bool writePlayerSettings(const std::filesystem::path& file, const PlayerSettings& settings);

}  // namespace halvo
