#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace orvel {

// Key codes; letters follow the keyboard layout's printed letter. Each modifier key is a key of its
// own, so that one released does not end another that is still held; keys without a code here are
// None.
// A row of keys a line, as they are grouped on the keyboard and the pad.
// clang-format off
enum class Key : uint8_t {
    None = 0,
    Esc, Return, Tab, Space, Backspace,
    Up, Down, Left, Right,
    Insert, Delete, Home, End, PageUp, PageDown,
    Print, Pause, Plus, Minus, LeftBracket, RightBracket, Semicolon, Quote, Comma, Period, Slash, Backslash, Tilde,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    NumPad0, NumPad1, NumPad2, NumPad3, NumPad4, NumPad5, NumPad6, NumPad7, NumPad8, NumPad9,
    Key0, Key1, Key2, Key3, Key4, Key5, Key6, Key7, Key8, Key9,
    KeyA, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
    KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
    LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt, LeftMeta, RightMeta,
    GamepadA, GamepadB, GamepadX, GamepadY,
    GamepadThumbL, GamepadThumbR, GamepadShoulderL, GamepadShoulderR,
    GamepadUp, GamepadDown, GamepadLeft, GamepadRight,
    GamepadBack, GamepadStart, GamepadGuide,
    Count
};
// clang-format on
static_assert(uint8_t(Key::Count) == 110);

namespace Modifier {
constexpr uint8_t LeftAlt = 0x01;
constexpr uint8_t RightAlt = 0x02;
constexpr uint8_t LeftCtrl = 0x04;
constexpr uint8_t RightCtrl = 0x08;
constexpr uint8_t LeftShift = 0x10;
constexpr uint8_t RightShift = 0x20;
constexpr uint8_t LeftMeta = 0x40;
constexpr uint8_t RightMeta = 0x80;
}  // namespace Modifier

enum class MouseButton : int32_t { None = 0, Left = 1, Middle = 2, Right = 3, Count = 4 };

// Per-key state of the current frame: down, pressed and released this frame, and the modifiers of
// the last event for the key. Written only by the event pump, before the frame's work.
class Keyboard {
public:
    static constexpr uint8_t kDown = 0x1;
    static constexpr uint8_t kPressed = 0x2;
    static constexpr uint8_t kReleased = 0x4;
    // A modifier mask of -1 accepts any modifiers.
    static constexpr int kAnyModifiers = -1;

    // Clears the pressed and released bits, keeping the down bit.
    void beginFrame();
    void update(Key key, bool down, uint8_t modifiers);

    bool isDown(Key key, int modifierMask = kAnyModifiers) const { return test(key, kDown, modifierMask); }
    bool wasPressed(Key key, int modifierMask = kAnyModifiers) const { return test(key, kPressed, modifierMask); }
    bool wasReleased(Key key, int modifierMask = kAnyModifiers) const { return test(key, kReleased, modifierMask); }

    uint8_t flags(Key key) const { return entries_[uint8_t(key)].flags; }
    uint8_t modifiers(Key key) const { return entries_[uint8_t(key)].modifiers; }

private:
    bool test(Key key, uint8_t bit, int modifierMask) const;

    struct Entry {
        uint8_t flags = 0;
        uint8_t modifiers = 0;
    };
    std::array<Entry, size_t(Key::Count)> entries_{};
};

// The mouse in client pixels and wheel notches, with the position normalised to the window size, and
// every button press and release of the frame in the order they happened, each at its own position:
// a click whose press and release both fall between two frames is still seen. Written only by the event
// pump, before the frame's work.
class Mouse {
public:
    struct Position {
        int32_t x = 0, y = 0, wheel = 0;
    };
    struct ButtonTransition {
        MouseButton button = MouseButton::None;
        bool down = false;
        int32_t x = 0, y = 0;
    };
    // Transitions beyond this many in one frame are dropped (only a stuck or flooded pump gets there).
    static constexpr size_t kMaxTransitions = 32;

    Position position() const { return {x_, y_, wheel_}; }
    std::array<float, 2> normalizedPosition() const { return {normalizedX_, normalizedY_}; }
    // Whether the button is down now, after the frame's transitions.
    bool button(MouseButton button) const { return buttons_[index(button)] != 0; }
    // Whether the button went down during the frame, even if it has been released since.
    bool wasPressed(MouseButton button) const;
    std::span<const ButtonTransition> transitions() const { return {transitions_.data(), transitionCount_}; }

    // Forgets the last frame's transitions, keeping position and buttons.
    void beginFrame() { transitionCount_ = 0; }
    void setPosition(int32_t x, int32_t y, int32_t wheel, uint32_t width, uint32_t height);
    // A press or release at the current position.
    void setButton(MouseButton button, bool down);

private:
    static size_t index(MouseButton button) { return size_t(button) & 3; }

    int32_t x_ = 0, y_ = 0, wheel_ = 0;
    float normalizedX_ = 0.0f, normalizedY_ = 0.0f;
    std::array<uint8_t, 4> buttons_{};
    std::array<ButtonTransition, kMaxTransitions> transitions_{};
    size_t transitionCount_ = 0;
};

}  // namespace orvel
