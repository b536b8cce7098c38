// The sound settings file.

#include "orvel/audio/SoundSettings.h"

#include <charconv>
#include <cstdio>
#include <system_error>

#include "orvel/core/FileIO.h"
#include "orvel/core/LoadStatus.h"
#include "orvel/core/Log.h"
#include "orvel/core/NameValueText.h"
#include "orvel/core/ReplacingFile.h"

namespace orvel {

namespace {

// Turns the volumes into "name = value" lines and back, and reads and writes them as a file.
// Formatting and parsing share the names below, so what one writes the other accepts. Parsing
// gives a full set of volumes or nothing, and reading turns nothing into the defaults with a log
// line.
constexpr const char* kHeader = "# halvo sound settings: volumes from 0 to 1";
// Indexed by SoundCategory, so the order must follow the enum. These are also the names in saved
// files: after a rename, an old file is refused as a whole.
constexpr const char* kCategoryNames[kSoundCategoryCount] = {"effects", "voices", "ambient"};
constexpr const char* kMaster = "master";
constexpr const char* kMuted = "muted";

std::optional<float> volumeValue(std::string_view value) {
    float v = 0.0f;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), v);
    // The number must fill the whole value, so "0.5x" is refused. The range test is written as a
    // negation so that NaN, which fails both comparisons, is refused too.
    if (error != std::errc() || end != value.data() + value.size() || !(v >= 0.0f && v <= 1.0f)) return std::nullopt;
    return v;
}

std::string number(float v) {
    char text[32];
    // Six significant digits hide the float's rounding: 0.6f is written as 0.6, not 0.60000002.
    std::snprintf(text, sizeof(text), "%g", double(v));
    return text;
}

}  // namespace

std::string formatSoundSettings(const SoundVolumes& volumes) {
    std::string text;
    const auto line = [&](std::string_view name, std::string_view value) {
        text.append(name).append(" = ").append(value).append("\n");
    };
    text.append(kHeader).append("\n");
    line(kMaster, number(volumes.master));
    for (size_t c = 0; c < kSoundCategoryCount; ++c) line(kCategoryNames[c], number(volumes.category[c]));
    line(kMuted, volumes.muted ? "true" : "false");
    return text;
}

// Starts from the defaults, so a setting the text does not name keeps its default, while one
// refused line discards everything read so far.
std::optional<SoundVolumes> parseSoundSettings(std::string_view text, std::string& why) {
    SoundVolumes volumes;
    const bool read = readNameValueLines(
        text,
        [&](std::string_view name, std::string_view value, std::string& refused) {
            if (name == kMuted) {
                if (value != "true" && value != "false") {
                    refused = ": muted is true or false";
                    return false;
                }
                volumes.muted = value == "true";
                return true;
            }
            // Stays null when the name matches neither the master nor a category, which marks it
            // as unknown.
            float* volume = name == kMaster ? &volumes.master : nullptr;
            for (size_t c = 0; c < kSoundCategoryCount; ++c) {
                if (name == kCategoryNames[c]) volume = &volumes.category[c];
            }
            if (volume == nullptr) {
                refused = " names no setting (\"" + std::string(name) + "\")";
                return false;
            }
            const std::optional<float> v = volumeValue(value);
            if (!v) {
                refused = ": " + std::string(name) + " is a number from 0 to 1";
                return false;
            }
            *volume = *v;
            return true;
        },
        why);
    if (!read) return std::nullopt;
    return volumes;
}

SoundVolumes readSoundSettings(const std::filesystem::path& file) {
    std::error_code error;
    // A missing file gives the defaults without a log line. The error_code form does not throw,
    // and a path that cannot be checked counts as missing.
    if (!std::filesystem::exists(file, error)) return {};
    const std::optional<std::string> text = readTextFile(file, kMaxSoundSettingsBytes);
    std::string why;
    if (!text) {
        why = loadFailureText(fileReadFailure(file, kMaxSoundSettingsBytes));
    } else if (std::optional<SoundVolumes> volumes = parseSoundSettings(*text, why)) {
        return *volumes;
    }
    logf(LogLevel::Warning, "Sound settings: reading %s failed: %s; the defaults are used", file.c_str(), why.c_str());
    return {};
}

bool writeSoundSettings(const std::filesystem::path& file, const SoundVolumes& volumes) {
    std::error_code error;
    // A bare file name has no folder to make. The error is not looked at here, since a folder that
    // is still missing makes the write below fail and be logged.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
    const std::string text = formatSoundSettings(volumes);
    const WriteStatus written =
        writeFileReplacing(file, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    if (!written) logf(LogLevel::Error, "Sound settings: writing %s failed: %s", file.c_str(), written.reason());
    return bool(written);
}

}  // namespace orvel
