#pragma once

// The keys the player's actions answer to, each action one or two keys, all of them the player's to
// bind again (the pause menu's "Key bindings", kept in the settings file). A key belongs to one action
// at most: binding a key another action has is refused and names that action. The modifiers stay what
// they are (Shift with the mouse, Ctrl with a group's key), so they cannot be bound, nor can the game
// pads' buttons. Application thread only, as the keyboard it reads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvel/platform/Input.h"

namespace halvo {

// The README's input table, key by key, in its order.
enum class KeyAction : uint8_t {
    FlyForward,
    FlyBack,
    FlyLeft,
    FlyRight,
    FlyDown,
    FlyUp,
    Group1,
    Group2,
    Group3,
    Group4,
    Group5,
    Group6,
    Group7,
    Group8,
    Group9,
    Stop,
    Hold,
    QuickSave,
    QuickLoad,
    Screenshot,
    DeveloperWindow,
    Pause,
    Slower,
    Faster,
    Mute,
    Menu,
    Count
};
inline constexpr size_t kKeyActionCount = size_t(KeyAction::Count);
// The control group of `digit` (1 to 9).
constexpr KeyAction groupAction(int digit) { return KeyAction(int(KeyAction::Group1) + digit - 1); }

// The action's name in the settings file ("fly-forward") and its label in the menu ("Fly forward").
const char* keyActionName(KeyAction action);
const char* keyActionLabel(KeyAction action);
std::optional<KeyAction> keyActionNamed(std::string_view name);

// The key's name as the settings file and the menu write it ("Z", "Space", "F5", "1"); "" for None.
const char* keyName(orvel::Key key);
std::optional<orvel::Key> keyNamed(std::string_view name);
// Whether the player may bind the key: not None, a modifier or a game pad's button.
bool bindableKey(orvel::Key key);

class KeyBindings {
public:
    static constexpr size_t kKeysPerAction = 2;
    using Keys = std::array<orvel::Key, kKeysPerAction>;

    // The default keys (the README's).
    KeyBindings();
    static Keys defaultKeys(KeyAction action);

    const Keys& keys(KeyAction action) const { return keys_[size_t(action)]; }
    // Makes `key` the action's `slot`th key (None leaves the slot empty). Refused, with `why` set, for a
    // key that may not be bound or that another action has, and for the menu's last key left empty; the
    // action's other slot giving the same key is emptied.
    bool bind(KeyAction action, size_t slot, orvel::Key key, std::string& why);
    // The action that has `key`, if any.
    std::optional<KeyAction> actionOf(orvel::Key key) const;

    // Whether one of the action's keys went down this frame (with the modifiers `modifierMask` allows),
    // or is held.
    bool pressed(const orvel::Keyboard& keyboard, KeyAction action,
                 int modifierMask = orvel::Keyboard::kAnyModifiers) const;
    bool held(const orvel::Keyboard& keyboard, KeyAction action) const;

    // The action's keys as the settings file and the menu write them: "P Pause", "Z", "none".
    std::string keysText(KeyAction action) const;
    // The keys the text names (as keysText writes them), unchecked against the other actions.
    static std::optional<Keys> parseKeys(std::string_view text, std::string& why);
    // Sets the action's keys without checking; `clash()` tells whether the whole is consistent.
    void setKeys(KeyAction action, const Keys& keys) { keys_[size_t(action)] = keys; }
    // Why the bindings are not consistent (a key of two actions, a menu without a key), or empty when
    // they are.
    std::string clash() const;

    bool operator==(const KeyBindings&) const = default;

private:
    std::array<Keys, kKeyActionCount> keys_{};
};

}  // namespace halvo
