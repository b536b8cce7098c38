#pragma once

// The player's sound volumes kept between runs, in a small text file of their own:
//
//     # halvo sound settings: volumes from 0 to 1
//     master = 1
//     effects = 1
//     voices = 1
//     ambient = 0.6
//     muted = false
//
// A missing file gives the defaults. A file that cannot be read or is damaged (a line that is not
// "name = value", a value out of range or unreadable, a name given twice, an unknown name) gives the
// defaults too, with one log line saying why. The file is written whole or not at all: into a
// temporary name of this process's own beside it, then renamed over it.
//
// Threading: free functions; any thread, one writer of a file at a time.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvel/audio/Sound.h"

namespace orvel {

inline constexpr uint64_t kMaxSoundSettingsBytes = 64 * 1024;

std::string formatSoundSettings(const SoundVolumes& volumes);
// The volumes the text gives; nothing, with `why` set, when it is damaged.
std::optional<SoundVolumes> parseSoundSettings(std::string_view text, std::string& why);

SoundVolumes readSoundSettings(const std::filesystem::path& file);
// Makes the file's folder if need be. Returns false, and logs why, when the file could not be written.
bool writeSoundSettings(const std::filesystem::path& file, const SoundVolumes& volumes);

}  // namespace orvel
