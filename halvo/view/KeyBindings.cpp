/*
 * Keeps which keys trigger each action, at most two apiece, and converts them to and from text.
 * Two tables drive it: kActions, indexed by KeyAction, and kKeyNames, indexed by Key. bind changes
 * one slot and refuses what would give a key two actions, parseKeys reads the text that keysText
 * writes, and clash checks a whole set at once. Key::None marks an empty slot, so searches over
 * the keys must not take it for a match.
 */
#include "halvo/view/KeyBindings.h"

namespace halvo {

namespace {

using orvel::Key;

// `name` is what keyActionNamed looks up, `label` what the messages of bind show, and `keys` the
// defaults.
struct ActionInfo {
    const char* name;
    const char* label;
    KeyBindings::Keys keys;
};

// Row n belongs to the action with value n. The array's size rejects extra rows but not missing
// ones, whose names would be null.
constexpr std::array<ActionInfo, kKeyActionCount> kActions = {{
    {"fly-forward", "Fly forward", {Key::KeyZ, Key::None}},
    {"fly-back", "Fly back", {Key::KeyS, Key::None}},
    {"fly-left", "Fly left", {Key::KeyQ, Key::None}},
    {"fly-right", "Fly right", {Key::KeyD, Key::None}},
    {"fly-down", "Fly down", {Key::KeyA, Key::None}},
    {"fly-up", "Fly up", {Key::KeyE, Key::None}},
    {"group-1", "Group 1", {Key::Key1, Key::None}},
    {"group-2", "Group 2", {Key::Key2, Key::None}},
    {"group-3", "Group 3", {Key::Key3, Key::None}},
    {"group-4", "Group 4", {Key::Key4, Key::None}},
    {"group-5", "Group 5", {Key::Key5, Key::None}},
    {"group-6", "Group 6", {Key::Key6, Key::None}},
    {"group-7", "Group 7", {Key::Key7, Key::None}},
    {"group-8", "Group 8", {Key::Key8, Key::None}},
    {"group-9", "Group 9", {Key::Key9, Key::None}},
    {"stop", "Stop", {Key::Space, Key::None}},
    {"hold", "Hold the place", {Key::KeyH, Key::None}},
    {"quick-save", "Quick save", {Key::F5, Key::None}},
    {"quick-load", "Quick load", {Key::F9, Key::None}},
    {"screenshot", "Screenshot", {Key::F12, Key::None}},
    {"developer-window", "Developer window", {Key::F1, Key::None}},
    {"pause", "Pause", {Key::KeyP, Key::Pause}},
    {"slower", "Slower", {Key::Minus, Key::None}},
    {"faster", "Faster", {Key::Plus, Key::None}},
    {"mute", "Mute", {Key::KeyM, Key::None}},
    {"menu", "Menu", {Key::Esc, Key::None}},
}};

// By the key's value, in the order of orvel::Key.
// clang-format off
constexpr std::array<const char*, size_t(Key::Count)> kKeyNames = {
    "",
    "Esc", "Return", "Tab", "Space", "Backspace",
    "Up", "Down", "Left", "Right",
    "Insert", "Delete", "Home", "End", "PageUp", "PageDown",
    "Print", "Pause", "Plus", "Minus", "LeftBracket", "RightBracket", "Semicolon", "Quote", "Comma", "Period",
    "Slash", "Backslash", "Tilde",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Pad0", "Pad1", "Pad2", "Pad3", "Pad4", "Pad5", "Pad6", "Pad7", "Pad8", "Pad9",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "LeftShift", "RightShift", "LeftCtrl", "RightCtrl", "LeftAlt", "RightAlt", "LeftMeta", "RightMeta",
    "PadA", "PadB", "PadX", "PadY",
    "PadThumbL", "PadThumbR", "PadShoulderL", "PadShoulderR",
    "PadUp", "PadDown", "PadLeft", "PadRight",
    "PadBack", "PadStart", "PadGuide",
};
// clang-format on

constexpr const char* kNoKey = "none";

}  // namespace

const char* keyActionName(KeyAction action) { return kActions[size_t(action)].name; }
const char* keyActionLabel(KeyAction action) { return kActions[size_t(action)].label; }

std::optional<KeyAction> keyActionNamed(std::string_view name) {
    for (size_t a = 0; a < kKeyActionCount; ++a) {
        if (name == kActions[a].name) return KeyAction(a);
    }
    return std::nullopt;
}

const char* keyName(Key key) { return size_t(key) < kKeyNames.size() ? kKeyNames[size_t(key)] : ""; }

std::optional<Key> keyNamed(std::string_view name) {
    if (name.empty()) return std::nullopt;
    // Starts at 1, as index 0 is the empty name of Key::None.
    for (size_t k = 1; k < kKeyNames.size(); ++k) {
        if (name == kKeyNames[k]) return Key(k);
    }
    return std::nullopt;
}

// Depends on the order of Key: from LeftShift on come the modifiers and the gamepad's buttons,
// none of which can be bound. Keypad digits such as Pad0 come earlier and can.
bool bindableKey(Key key) { return key != Key::None && key < Key::LeftShift && size_t(key) < size_t(Key::Count); }

KeyBindings::KeyBindings() {
    for (size_t a = 0; a < kKeyActionCount; ++a) keys_[a] = kActions[a].keys;
}

KeyBindings::Keys KeyBindings::defaultKeys(KeyAction action) { return kActions[size_t(action)].keys; }

// On refusal `why` gets the reason and the bindings stay as they were; on success `why` is left
// untouched.
bool KeyBindings::bind(KeyAction action, size_t slot, Key key, std::string& why) {
    if (slot >= kKeysPerAction) {
        why = "an action has two keys at most";
        return false;
    }
    Keys& keys = keys_[size_t(action)];
    // Clearing is handled first, as bindableKey refuses None. `1 - slot` names the other slot,
    // which works because slot is 0 or 1 here.
    if (key == Key::None) {
        // Without a key of its own the menu could not be opened again to give it one.
        if (action == KeyAction::Menu && keys[1 - slot] == Key::None) {
            why = std::string("\"") + keyActionLabel(action) + "\" needs a key";
            return false;
        }
        keys[slot] = Key::None;
        return true;
    }
    if (!bindableKey(key)) {
        why = std::string(keyName(key)) + " cannot be bound";
        return false;
    }
    // A key already held by this same action passes, so that it can move between the action's
    // slots.
    if (const std::optional<KeyAction> other = actionOf(key); other && *other != action) {
        why = std::string(keyName(key)) + " is already the key of \"" + keyActionLabel(*other) + "\"";
        return false;
    }
    // Otherwise the action could hold one key twice. With P and Pause bound, putting P in slot 1
    // gives None and P: the Pause key is replaced and slot 0 emptied.
    for (Key& k : keys) {
        if (k == key) k = Key::None;
    }
    keys[slot] = key;
    return true;
}

std::optional<KeyAction> KeyBindings::actionOf(Key key) const {
    // None fills the empty slots, so searching for it would find some action that has a free one.
    if (key == Key::None) return std::nullopt;
    for (size_t a = 0; a < kKeyActionCount; ++a) {
        for (Key k : keys_[a]) {
            if (k == key) return KeyAction(a);
        }
    }
    return std::nullopt;
}

bool KeyBindings::pressed(const orvel::Keyboard& keyboard, KeyAction action, int modifierMask) const {
    // Either key is enough. Empty slots are skipped, so the keyboard is not asked about None.
    for (Key k : keys(action)) {
        if (k != Key::None && keyboard.wasPressed(k, modifierMask)) return true;
    }
    return false;
}

bool KeyBindings::held(const orvel::Keyboard& keyboard, KeyAction action) const {
    for (Key k : keys(action)) {
        if (k != Key::None && keyboard.isDown(k)) return true;
    }
    return false;
}

std::string KeyBindings::keysText(KeyAction action) const {
    std::string text;
    // Gives "P Pause" for two keys, in slot order, and "none" for no key; parseKeys reads both
    // back.
    for (Key k : keys(action)) {
        if (k == Key::None) continue;
        if (!text.empty()) text += ' ';
        text += keyName(k);
    }
    return text.empty() ? kNoKey : text;
}

// Reads up to two key names parted by spaces, extra spaces ignored. "none" counts only as the
// entire text: "none P" fails, as does an empty text.
std::optional<KeyBindings::Keys> KeyBindings::parseKeys(std::string_view text, std::string& why) {
    Keys keys{Key::None, Key::None};
    if (text == kNoKey) return keys;
    size_t count = 0;
    while (!text.empty()) {
        const size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        // Without the test for npos, npos + 1 would wrap to 0 and the last word would be read a
        // second time.
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        if (word.empty()) continue;
        const std::optional<Key> key = keyNamed(word);
        if (!key || !bindableKey(*key)) {
            why = "\"" + std::string(word) + "\" is not a key that can be bound";
            return std::nullopt;
        }
        if (count == kKeysPerAction) {
            why = "an action has two keys at most";
            return std::nullopt;
        }
        if (count == 1 && keys[0] == *key) {
            why = std::string(keyName(*key)) + " is named twice";
            return std::nullopt;
        }
        keys[count++] = *key;
    }
    if (count == 0) {
        why = "no key is named (\"none\" for none)";
        return std::nullopt;
    }
    return keys;
}

// Returns the first problem found, or an empty string when there is none.
std::string KeyBindings::clash() const {
    if (keys(KeyAction::Menu) == Keys{Key::None, Key::None}) {
        return std::string("\"") + keyActionName(KeyAction::Menu) + "\" has no key";
    }
    for (size_t a = 0; a < kKeyActionCount; ++a) {
        for (Key k : keys_[a]) {
            if (k == Key::None) continue;
            // Starting past `a` compares each pair of actions once and leaves an action's own two
            // slots out.
            for (size_t b = a + 1; b < kKeyActionCount; ++b) {
                for (Key other : keys_[b]) {
                    if (other == k) {
                        return std::string(keyName(k)) + " is the key of both \"" + kActions[a].name + "\" and \"" +
                               kActions[b].name + "\"";
                    }
                }
            }
        }
    }
    return {};
}

}  // namespace halvo
