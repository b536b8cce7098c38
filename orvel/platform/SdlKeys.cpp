/*
 * Translates SDL's key codes and modifier state into the platform's own values with two stateless
 * functions that do not depend on each other. Runs of consecutive codes are mapped by offset,
 * other keys one by one in a switch. Several SDL keys can give the same Key, so the translation
 * cannot be reversed.
 */
#include "orvel/platform/SdlKeys.h"

#include <SDL.h>

namespace orvel {

Key keyFromSdl(int32_t code) {
    // The offset needs Key's letters to run on from KeyA in SDL's order: SDLK_c is 99 and SDLK_a
    // 97, which gives KeyA + 2. The three runs below rely on the same rule.
    if (code >= SDLK_a && code <= SDLK_z) {
        return Key(uint8_t(Key::KeyA) + (code - SDLK_a));
    }
    if (code >= SDLK_0 && code <= SDLK_9) {
        return Key(uint8_t(Key::Key0) + (code - SDLK_0));
    }
    if (code >= SDLK_F1 && code <= SDLK_F12) {
        return Key(uint8_t(Key::F1) + (code - SDLK_F1));
    }
    // SDL numbers keypad 0 after keypad 9, so this run starts at 1 and 0 has its own case in the
    // switch.
    if (code >= SDLK_KP_1 && code <= SDLK_KP_9) {
        return Key(uint8_t(Key::NumPad1) + (code - SDLK_KP_1));
    }
    switch (code) {
        case SDLK_KP_0: return Key::NumPad0;
        case SDLK_ESCAPE: return Key::Esc;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::Return;
        case SDLK_TAB: return Key::Tab;
        case SDLK_SPACE: return Key::Space;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_INSERT: return Key::Insert;
        case SDLK_DELETE: return Key::Delete;
        case SDLK_HOME: return Key::Home;
        case SDLK_END: return Key::End;
        case SDLK_PAGEUP: return Key::PageUp;
        case SDLK_PAGEDOWN: return Key::PageDown;
        case SDLK_PRINTSCREEN: return Key::Print;
        case SDLK_PAUSE: return Key::Pause;
        // SDL's key codes ignore Shift, so the = key gives SDLK_EQUALS even when it types a plus.
        case SDLK_EQUALS:
        case SDLK_PLUS:
        case SDLK_KP_PLUS: return Key::Plus;
        case SDLK_MINUS:
        case SDLK_KP_MINUS: return Key::Minus;
        case SDLK_LEFTBRACKET: return Key::LeftBracket;
        case SDLK_RIGHTBRACKET: return Key::RightBracket;
        case SDLK_SEMICOLON: return Key::Semicolon;
        case SDLK_QUOTE: return Key::Quote;
        case SDLK_COMMA: return Key::Comma;
        case SDLK_PERIOD:
        case SDLK_KP_PERIOD:
        case SDLK_KP_DECIMAL: return Key::Period;
        case SDLK_SLASH: return Key::Slash;
        case SDLK_BACKSLASH: return Key::Backslash;
        case SDLK_BACKQUOTE: return Key::Tilde;
        case SDLK_LSHIFT: return Key::LeftShift;
        case SDLK_RSHIFT: return Key::RightShift;
        case SDLK_LCTRL: return Key::LeftCtrl;
        case SDLK_RCTRL: return Key::RightCtrl;
        case SDLK_LALT: return Key::LeftAlt;
        case SDLK_RALT: return Key::RightAlt;
        case SDLK_LGUI: return Key::LeftMeta;
        case SDLK_RGUI: return Key::RightMeta;
        default: return Key::None;
    }
}

// Each side has its own bit, so holding both Shift keys sets two. Caps Lock and Num Lock, which
// SDL keeps in the same mask, are dropped.
uint8_t modifiersFromSdl(uint16_t mod) {
    uint8_t result = 0;
    if (mod & KMOD_LALT) result |= Modifier::LeftAlt;
    if (mod & KMOD_RALT) result |= Modifier::RightAlt;
    if (mod & KMOD_LCTRL) result |= Modifier::LeftCtrl;
    if (mod & KMOD_RCTRL) result |= Modifier::RightCtrl;
    if (mod & KMOD_LSHIFT) result |= Modifier::LeftShift;
    if (mod & KMOD_RSHIFT) result |= Modifier::RightShift;
    if (mod & KMOD_LGUI) result |= Modifier::LeftMeta;
    if (mod & KMOD_RGUI) result |= Modifier::RightMeta;
    return result;
}

}  // namespace orvel
