#pragma once

// The application state a frame needs, without a window: a display size and fresh input devices.
// Header-only.

#include <cstdint>
#include <memory>

#include "orvel/platform/Input.h"
#include "orvel/platform/Platform.h"

namespace testsupport {

inline orvel::AppState makeAppState(uint32_t width, uint32_t height) {
    orvel::AppState state;
    state.width = width;
    state.height = height;
    state.keyboard = std::make_unique<orvel::Keyboard>();
    state.mouse = std::make_unique<orvel::Mouse>();
    return state;
}

}  // namespace testsupport
