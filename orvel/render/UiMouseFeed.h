#pragma once

// What the developer UI is told of the mouse each frame. Dear ImGui reads one button state per frame,
// so a click whose press and release fall into one frame would be lost, and a release followed by a
// move would land where the pointer went. The feed hands the frame's button transitions to the UI one
// a frame, each at its own position, and only once none is left the mouse as it is now.
//
// Application thread only, like the UI.

#include <array>
#include <cstddef>
#include <deque>

#include "orvel/platform/Input.h"

namespace orvel {

class UiMouseFeed {
public:
    // The UI's buttons: left, right, middle.
    static constexpr size_t kButtons = 3;
    // Transitions still waiting beyond this many are dropped, oldest first, so the UI never lags
    // far behind the mouse.
    static constexpr size_t kMaxPending = 16;

    struct Frame {
        int32_t x = 0, y = 0;
        std::array<bool, kButtons> down{};
    };

    // Takes this frame's transitions of `mouse` and returns what the UI sees this frame.
    Frame next(const Mouse& mouse);
    size_t pending() const { return pending_.size(); }

private:
    std::deque<Mouse::ButtonTransition> pending_;
    std::array<bool, kButtons> down_{};
};

}  // namespace orvel
