/*
 * Keeps the keyboard and mouse state that one frame sees. At the start of a frame the edges and
 * transitions of the last one are cleared, then the events are folded in, and the queries read the
 * result; what is held down carries over.
 */
#include "orvel/platform/Input.h"

namespace orvel {

void Keyboard::beginFrame() {
    for (Entry& entry : entries_) {
        entry.flags &= kDown;
    }
}

void Keyboard::update(Key key, bool down, uint8_t modifiers) {
    // Codes outside the table share entry 0, the slot of Key::None.
    Entry& entry = entries_[uint8_t(key) < entries_.size() ? uint8_t(key) : 0];
    const bool wasDown = (entry.flags & kDown) != 0;
    // A change of modifiers while the key is held counts as a release and a press. A fresh press
    // with new modifiers is only a press.
    const bool modifiersChanged = modifiers != entry.modifiers && down && wasDown;
    // Edges already seen this frame are kept, so a press and release between two frames leave both
    // bits set and the down bit clear.
    uint8_t flags = entry.flags & (kPressed | kReleased);
    if ((!wasDown && down) || modifiersChanged) {
        flags |= kPressed;
    }
    if ((wasDown && !down) || modifiersChanged) {
        flags |= kReleased;
    }
    if (down) {
        flags |= kDown;
    }
    entry.flags = flags;
    entry.modifiers = modifiers;
}

bool Keyboard::test(Key key, uint8_t bit, int modifierMask) const {
    const Entry& entry = entries_[uint8_t(key) < entries_.size() ? uint8_t(key) : 0];
    if ((entry.flags & bit) == 0) {
        return false;
    }
    // One common bit is enough: a mask of LeftCtrl | RightCtrl matches either key, and a mask of 0
    // matches nothing.
    return modifierMask == kAnyModifiers || (entry.modifiers & modifierMask) != 0;
}

void Mouse::setPosition(int32_t x, int32_t y, int32_t wheel, uint32_t width, uint32_t height) {
    x_ = x;
    y_ = y;
    wheel_ = wheel;
    normalizedX_ = width != 0 ? float(x) / float(width) : 0.0f;
    normalizedY_ = height != 0 ? float(y) / float(height) : 0.0f;
}

void Mouse::setButton(MouseButton button, bool down) {
    buttons_[index(button)] = down ? 1 : 0;
    // With the list full, the button's held state above is still updated.
    if (transitionCount_ < kMaxTransitions) {
        transitions_[transitionCount_++] = {button, down, x_, y_};
    }
}

bool Mouse::wasPressed(MouseButton button) const {
    for (const ButtonTransition& transition : transitions()) {
        if (transition.button == button && transition.down) return true;
    }
    return false;
}

}  // namespace orvel
