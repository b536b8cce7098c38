/*
 * Turns the player's settings into "name = value" text and back, and keeps that text in a file.
 * Reading goes from readPlayerSettings through parsePlayerSettings, which hands a value either to
 * the key bindings, when its name has the key prefix, or to the reader that fields() lists under
 * that name. The readers check a value before they store it and give a refusal back as text, which
 * makes the whole text refused. Writing goes from writePlayerSettings through
 * formatPlayerSettings. The two directions share no table, so a setting added to one has to be
 * added to the other under the same name.
 */
#include "halvo/view/PlayerSettings.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <system_error>
#include <vector>

#include "orvel/audio/SoundSettings.h"
#include "orvel/core/FileIO.h"
#include "orvel/core/GameFolders.h"
#include "orvel/core/LoadStatus.h"
#include "orvel/core/Log.h"
#include "orvel/core/NameValueText.h"
#include "orvel/core/ReplacingFile.h"

namespace halvo {

namespace {

constexpr const char* kHeader = "# halvo settings";
constexpr const char* kKeyPrefix = "key.";
constexpr const char* kAutomatic = "auto";
constexpr const char* kCategoryNames[orvel::kSoundCategoryCount] = {"effects", "voices", "ambient"};

// The shortest text that reads back as the same float: a slider's value survives the file exactly.
std::string number(float v) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof(text), v);
    return error == std::errc() ? std::string(text, end) : std::string();
}

// Takes the value only when from_chars uses up all of it, so "0.5x" is refused although it begins
// with a number. Both bounds are allowed. The range test negates "inside" because from_chars also
// reads "nan": comparisons with NaN are false, so the negation refuses it, where "v < low || v >
// high" would let it through.
std::optional<float> numberIn(std::string_view value, float low, float high) {
    float v = 0.0f;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), v);
    if (error != std::errc() || end != value.data() + value.size() || !(v >= low && v <= high)) return std::nullopt;
    return v;
}

// Digits to the very end: an empty value, "-1" (from_chars takes no minus sign for an unsigned
// type) and a number above 4294967295 all give nothing.
std::optional<uint32_t> wholeNumber(std::string_view value) {
    uint32_t v = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), v);
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return v;
}

std::optional<bool> truth(std::string_view value) {
    if (value == "true") return true;
    if (value == "false") return false;
    return std::nullopt;
}

const char* truthText(bool v) { return v ? "true" : "false"; }

// Reads one value into the settings; the reason the value is refused, or empty.
using ValueReader = std::function<std::string(std::string_view value, PlayerSettings& settings)>;

// The refusal is the end of a sentence that parsePlayerSettings begins with the name, as in
// "master is a number from 0 to 1". An empty string means the value was stored.
ValueReader volume(float orvel::SoundVolumes::*member) {
    return [member](std::string_view value, PlayerSettings& s) -> std::string {
        const std::optional<float> v = numberIn(value, 0.0f, 1.0f);
        if (!v) return "a number from 0 to 1";
        s.volumes.*member = *v;
        return {};
    };
}

// The index is captured by value, because the reader lives on after the loop in fields() that made
// it.
ValueReader category(size_t c) {
    return [c](std::string_view value, PlayerSettings& s) -> std::string {
        const std::optional<float> v = numberIn(value, 0.0f, 1.0f);
        if (!v) return "a number from 0 to 1";
        s.volumes.category[c] = *v;
        return {};
    };
}

ValueReader flag(bool PlayerSettings::*member) {
    return [member](std::string_view value, PlayerSettings& s) -> std::string {
        const std::optional<bool> v = truth(value);
        if (!v) return "true or false";
        s.*member = *v;
        return {};
    };
}

ValueReader speed(float PlayerSettings::*member, float high) {
    return [member, high](std::string_view value, PlayerSettings& s) -> std::string {
        const std::optional<float> v = numberIn(value, PlayerSettings::kMinimumSpeed, high);
        // The text is built from the bounds just tested, so the two cannot drift apart; for the
        // camera's speed it reads "a number from 1 to 50".
        if (!v) return "a number from " + number(PlayerSettings::kMinimumSpeed) + " to " + number(high);
        s.*member = *v;
        return {};
    };
}

std::string readMuted(std::string_view value, PlayerSettings& s) {
    const std::optional<bool> v = truth(value);
    if (!v) return "true or false";
    s.volumes.muted = *v;
    return {};
}

std::string readMultisample(std::string_view value, PlayerSettings& s) {
    if (value == kAutomatic) {
        // No value stands for "auto", which keeps it apart from 0, a sample count the player can
        // choose.
        s.multisample.reset();
        return {};
    }
    const std::optional<uint32_t> v = wholeNumber(value);
    if (!v || !(*v == 0 || *v == 2 || *v == 4 || *v == 8)) return "auto, 0, 2, 4 or 8";
    s.multisample = *v;
    return {};
}

std::string readWindow(std::string_view value, PlayerSettings& s) {
    const std::string why = "WIDTHxHEIGHT, each side from " + std::to_string(PlayerSettings::kMinimumSide) + " to " +
                            std::to_string(PlayerSettings::kMaximumSide);
    const size_t cross = value.find('x');
    if (cross == std::string_view::npos) return why;
    // For "1280x720" the cross is at 4, which gives "1280" and "720". Only the first cross splits,
    // so "1280x720x2" leaves "720x2" for the height, which wholeNumber refuses; "1280x" leaves an
    // empty height, refused as well.
    const std::optional<uint32_t> width = wholeNumber(value.substr(0, cross)),
                                  height = wholeNumber(value.substr(cross + 1));
    const auto within = [](const std::optional<uint32_t>& side) {
        return side && *side >= PlayerSettings::kMinimumSide && *side <= PlayerSettings::kMaximumSide;
    };
    // Both sides are checked before either is stored, so a refused window never leaves a new width
    // beside the old height.
    if (!within(width) || !within(height)) return why;
    s.width = *width;
    s.height = *height;
    return {};
}

struct Field {
    const char* name;
    ValueReader read;
};

// Built at the first call and kept from then on, so the iterators parsePlayerSettings takes from
// separate calls belong to the same vector. The names must be those formatPlayerSettings writes: a
// written name missing here would make the next read refuse the whole file.
const std::vector<Field>& fields() {
    static const std::vector<Field> all = [] {
        std::vector<Field> f;
        f.push_back({"master", volume(&orvel::SoundVolumes::master)});
        for (size_t c = 0; c < orvel::kSoundCategoryCount; ++c) f.push_back({kCategoryNames[c], category(c)});
        f.push_back({"muted", readMuted});
        f.push_back({"multisampling", readMultisample});
        f.push_back({"fullscreen", flag(&PlayerSettings::fullscreen)});
        f.push_back({"window", readWindow});
        f.push_back({"camera-speed", speed(&PlayerSettings::cameraSpeed, PlayerSettings::kMaximumCameraSpeed)});
        f.push_back(
            {"edge-scroll-speed", speed(&PlayerSettings::edgeScrollSpeed, PlayerSettings::kMaximumEdgeScrollSpeed)});
        f.push_back({"squad-drag", flag(&PlayerSettings::squadDrag)});
        return f;
    }();
    return all;
}

}  // namespace

std::string formatPlayerSettings(const PlayerSettings& s) {
    std::string text;
    const auto line = [&](std::string_view name, std::string_view value) {
        text.append(name).append(" = ").append(value).append("\n");
    };
    text.append(kHeader).append("\n");
    line("master", number(s.volumes.master));
    for (size_t c = 0; c < orvel::kSoundCategoryCount; ++c) line(kCategoryNames[c], number(s.volumes.category[c]));
    line("muted", truthText(s.volumes.muted));
    line("multisampling", s.multisample ? std::to_string(*s.multisample) : std::string(kAutomatic));
    line("fullscreen", truthText(s.fullscreen));
    line("window", std::to_string(s.width) + "x" + std::to_string(s.height));
    line("camera-speed", number(s.cameraSpeed));
    line("edge-scroll-speed", number(s.edgeScrollSpeed));
    line("squad-drag", truthText(s.squadDrag));
    // Each action gets a line, even one whose keys are still the defaults, so a written file does
    // not depend on what the defaults are later.
    for (size_t a = 0; a < kKeyActionCount; ++a) {
        line(std::string(kKeyPrefix) + keyActionName(KeyAction(a)), s.keys.keysText(KeyAction(a)));
    }
    return text;
}

std::optional<PlayerSettings> parsePlayerSettings(std::string_view text, std::string& why) {
    // Starts from the defaults, so a name the text leaves out keeps its default. The settings are
    // local until the end; a refusal part way gives the caller nothing of the lines read before
    // it.
    PlayerSettings settings;
    const bool read = orvel::readNameValueLines(
        text,
        [&](std::string_view name, std::string_view value, std::string& refused) {
            std::string wrong;
            if (name.starts_with(kKeyPrefix)) {
                const std::optional<KeyAction> action =
                    keyActionNamed(name.substr(std::string_view(kKeyPrefix).size()));
                if (!action) {
                    refused = " names no action (\"" + std::string(name) + "\")";
                    return false;
                }
                // A failure is seen only through `wrong`: if parseKeys gave nothing and left it
                // empty, the line would pass with the action's keys unchanged.
                if (const std::optional<KeyBindings::Keys> keys = KeyBindings::parseKeys(value, wrong)) {
                    settings.keys.setKeys(*action, *keys);
                }
            } else {
                const auto field =
                    std::find_if(fields().begin(), fields().end(), [&](const Field& f) { return name == f.name; });
                if (field == fields().end()) {
                    refused = " names no setting (\"" + std::string(name) + "\")";
                    return false;
                }
                wrong = field->read(value, settings);
                if (!wrong.empty()) wrong = std::string(name) + " is " + wrong;
            }
            if (!wrong.empty()) {
                refused = ": " + wrong;
                return false;
            }
            return true;
        },
        why);
    if (!read) return std::nullopt;
    // Checked once all lines are in, not line by line, so that two actions can swap keys whatever
    // the order of their lines. Actions the text left out count too: giving one action a key that
    // another still has by default is a clash.
    if (const std::string clash = settings.keys.clash(); !clash.empty()) {
        why = clash;
        return std::nullopt;
    }
    return settings;
}

std::filesystem::path defaultPlayerSettingsFile() {
    const std::filesystem::path folder = orvel::userConfigFolder("halvo");
    // An empty folder is passed on as it is, since joining the name to it would give the relative
    // path "settings" in the working directory.
    return folder.empty() ? folder : folder / PlayerSettings::kFileName;
}

PlayerSettings readPlayerSettings(const std::filesystem::path& file) {
    std::error_code error;
    // With an error code, exists does not throw; a path that cannot be examined gives false and is
    // treated like a missing file.
    if (!std::filesystem::exists(file, error)) {
        PlayerSettings settings;
        const std::filesystem::path old = file.parent_path() / PlayerSettings::kOldSoundFileName;
        if (std::filesystem::exists(old, error)) {
            settings.volumes = orvel::readSoundSettings(old);
            orvel::logf(orvel::LogLevel::Info, "Settings: the sound volumes of %s are kept in %s from now on",
                        old.c_str(), file.c_str());
            // Writing the file now is what makes the takeover happen once, since the next read
            // finds it and does not come here. If the write fails, the volumes still hold for this
            // run and the next read takes them over again.
            writePlayerSettings(file, settings);
        } else {
            orvel::logf(orvel::LogLevel::Info, "Settings: there is no %s yet; the defaults are used", file.c_str());
        }
        return settings;
    }
    const std::optional<std::string> text = orvel::readTextFile(file, PlayerSettings::kMaxFileBytes);
    std::string why;
    if (!text) {
        // readTextFile gives no reason for a failure, so the file is asked about a second time,
        // with the same size limit.
        why = orvel::loadFailureText(orvel::fileReadFailure(file, PlayerSettings::kMaxFileBytes));
    } else if (std::optional<PlayerSettings> settings = parsePlayerSettings(*text, why)) {
        return *settings;
    }
    orvel::logf(orvel::LogLevel::Warning, "Settings: reading %s failed: %s; the defaults are used", file.c_str(),
                why.c_str());
    // The damaged file is left as it stands here, so the player can still mend it by hand until
    // something writes the settings again.
    return {};
}

bool writePlayerSettings(const std::filesystem::path& file, const PlayerSettings& settings) {
    std::error_code error;
    // A bare file name has no folder to make. The error is not looked at, because a folder that
    // could not be made shows up as a failed write below, which is logged.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
    const std::string text = formatPlayerSettings(settings);
    const orvel::WriteStatus written = orvel::writeFileReplacing(
        file, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    if (!written)
        orvel::logf(orvel::LogLevel::Error, "Settings: writing %s failed: %s", file.c_str(), written.reason());
    return bool(written);
}

}  // namespace halvo
