#pragma once

// The platform's keys and modifier bits for SDL's key codes and modifier state.

#include <cstdint>

#include "orvel/platform/Input.h"

namespace orvel {

// The key of an SDL key code (SDL_Keycode); None for a key without a code of its own.
Key keyFromSdl(int32_t code);
// The Modifier bits of SDL's modifier state (SDL_Keymod).
uint8_t modifiersFromSdl(uint16_t mod);

}  // namespace orvel
