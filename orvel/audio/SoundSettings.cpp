// The sound settings file.

#include "orvel/audio/SoundSettings.h"

#include <charconv>
#include <cstdio>
#include <system_error>

#include "orvel/core/FileIO.h"
#include "orvel/core/LoadStatus.h"
#include "orvel/core/Log.h"
#include "orvel/core/ReplacingFile.h"

namespace orvel {

namespace {

constexpr const char* kHeader = "# halvo sound settings: volumes from 0 to 1";
constexpr const char* kCategoryNames[kSoundCategoryCount] = {"effects", "voices", "ambient"};
constexpr const char* kMaster = "master";
constexpr const char* kMuted = "muted";

std::string_view trim(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::optional<float> volumeValue(std::string_view value) {
    float v = 0.0f;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), v);
    if (error != std::errc() || end != value.data() + value.size() || !(v >= 0.0f && v <= 1.0f)) return std::nullopt;
    return v;
}

std::string number(float v) {
    char text[32];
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

std::optional<SoundVolumes> parseSoundSettings(std::string_view text, std::string& why) {
    SoundVolumes volumes;
    // master, the categories, muted.
    bool seen[kSoundCategoryCount + 2] = {};
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        const std::string where = "line " + std::to_string(lineNumber);
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            why = where + " is not \"name = value\"";
            return std::nullopt;
        }
        const std::string_view name = trim(line.substr(0, equals)), value = trim(line.substr(equals + 1));
        size_t slot = 0;
        if (name == kMaster) {
            slot = 0;
        } else if (name == kMuted) {
            slot = kSoundCategoryCount + 1;
        } else {
            slot = kSoundCategoryCount + 2;
            for (size_t c = 0; c < kSoundCategoryCount; ++c) {
                if (name == kCategoryNames[c]) slot = c + 1;
            }
            if (slot > kSoundCategoryCount) {
                why = where + " names no setting (\"" + std::string(name) + "\")";
                return std::nullopt;
            }
        }
        if (seen[slot]) {
            why = where + " gives \"" + std::string(name) + "\" again";
            return std::nullopt;
        }
        seen[slot] = true;
        if (slot == kSoundCategoryCount + 1) {
            if (value != "true" && value != "false") {
                why = where + ": muted is true or false";
                return std::nullopt;
            }
            volumes.muted = value == "true";
            continue;
        }
        const std::optional<float> v = volumeValue(value);
        if (!v) {
            why = where + ": " + std::string(name) + " is a number from 0 to 1";
            return std::nullopt;
        }
        (slot == 0 ? volumes.master : volumes.category[slot - 1]) = *v;
    }
    return volumes;
}

SoundVolumes readSoundSettings(const std::filesystem::path& file) {
    std::error_code error;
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
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
    const std::string text = formatSoundSettings(volumes);
    const WriteStatus written =
        writeFileReplacing(file, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    if (!written) logf(LogLevel::Error, "Sound settings: writing %s failed: %s", file.c_str(), written.reason());
    return bool(written);
}

}  // namespace orvel
