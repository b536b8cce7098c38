/*
 * Queues the frame's left, right and middle transitions, then replays one per call, so a press and
 * release from the same frame reach the UI over two calls.
 */
#include "orvel/render/UiMouseFeed.h"

namespace orvel {

namespace {
// The UI's index of a platform button, or kButtons for none.
size_t uiButton(MouseButton button) {
    switch (button) {
        case MouseButton::Left: return 0;
        case MouseButton::Right: return 1;
        case MouseButton::Middle: return 2;
        default: return UiMouseFeed::kButtons;
    }
}
}  // namespace

UiMouseFeed::Frame UiMouseFeed::next(const Mouse& mouse) {
    for (const Mouse::ButtonTransition& transition : mouse.transitions()) {
        if (uiButton(transition.button) < kButtons) pending_.push_back(transition);
    }
    while (pending_.size() > kMaxPending) pending_.pop_front();

    Frame frame;
    if (!pending_.empty()) {
        const Mouse::ButtonTransition transition = pending_.front();
        pending_.pop_front();
        // The index is in range because just the buttons the UI knows were queued; the other two
        // keep their last state.
        down_[uiButton(transition.button)] = transition.down;
        frame.x = transition.x;
        frame.y = transition.y;
    } else {
        const Mouse::Position position = mouse.position();
        // Reading the real state here also corrects a button whose transition was dropped at the
        // cap.
        down_ = {mouse.button(MouseButton::Left), mouse.button(MouseButton::Right), mouse.button(MouseButton::Middle)};
        frame.x = position.x;
        frame.y = position.y;
    }
    frame.down = down_;
    return frame;
}

}  // namespace orvel
