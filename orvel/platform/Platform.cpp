/*
 * Applies queued input and window records to the state that the application thread works from, and
 * holds the arithmetic the message thread uses before it queues them. The message thread pushes
 * records into an EventQueue; pumpEvents pops them into AppState at the top of a frame and then
 * resets the renderer if the size or flags call for it. AspectRatioRule and GamepadTracker
 * remember what they were last given, so window sizes and pad states must reach them in the order
 * they occurred. Nothing here calls SDL, which stays behind PlatformContext.
 */
#include "orvel/platform/Platform.h"

#include <algorithm>
#include <cmath>

#include "kit/kit.h"

namespace orvel {

namespace {
// The reset flags the renderer was last reset with by the event pump.
uint32_t gResetShadow = 0;
}  // namespace

// Built on the first call and kept until the process exits. Construction is thread-safe, but the
// fields have no lock.
AppState& appState() {
    static AppState state;
    return state;
}

Allocator& platformAllocator() { return appState().allocator != nullptr ? *appState().allocator : defaultAllocator(); }
// The application state keeps ownership; the result is null until a reader has been installed.
FileReader* platformFileReader() { return appState().fileReader.get(); }
FileWriter* platformFileWriter() { return appState().fileWriter.get(); }

bool pumpEvents(AppState& state) { return pumpEvents(state, PlatformContext::instance().eventQueue()); }

bool pumpEvents(AppState& state, EventQueue& queue) {
    if (state.keyboard) {
        state.keyboard->beginFrame();
    }
    if (state.mouse) {
        state.mouse->beginFrame();
    }
    uint16_t lastWindow = kInvalidWindow;
    Event event;
    while (queue.pop(event)) {
        switch (event.type) {
            // Returns at once: records behind the exit stay queued and no reset is made in this
            // frame.
            case EventType::Exit: return true;
            case EventType::Key:
                lastWindow = event.window;
                if (state.keyboard) {
                    state.keyboard->update(event.key.key, event.key.down, event.key.modifiers);
                }
                break;
            case EventType::Mouse:
                lastWindow = event.window;
                if (state.mouse) {
                    // The position goes in before the button, because setButton records a
                    // transition at the current position. A size record popped earlier has already
                    // changed the width and height used for normalising.
                    state.mouse->setPosition(event.mouse.x, event.mouse.y, event.mouse.wheel, state.width,
                                             state.height);
                    if (!event.mouse.move) {
                        state.mouse->setButton(event.mouse.button, event.mouse.down);
                    }
                }
                break;
            case EventType::Size:
                lastWindow = event.window;
                state.width = event.size.width;
                state.height = event.size.height;
                // Force the reset below.
                gResetShadow = state.resetFlags == 0 ? 1 : 0;
                break;
            case EventType::Focus:
                state.windowFocused = event.focus.focused;
                state.pointerInside = event.focus.pointerInside;
                break;
            default:
                // Pads, characters and axes are not read by the game.
                break;
        }
    }
    // Key, mouse and size records set lastWindow; focus records do not. The key records of pads
    // carry window 0 and so count as well.
    if (lastWindow == 0 && state.resetFlags != gResetShadow) {
        gResetShadow = state.resetFlags;
        if (kit::isInitialized()) {
            // Clamped before the narrowing, which would otherwise wrap: 65536 would become 0.
            kit::reset(uint16_t(std::min<uint32_t>(state.width, 0xFFFF)),
                       uint16_t(std::min<uint32_t>(state.height, 0xFFFF)), state.resetFlags);
        }
    }
    return false;
}

void pushKeyEvents(EventQueue& queue, uint16_t window, Key key, uint8_t modifiers, bool down) {
    if (key == Key::Print && !down) {
        queue.push(Event::keyEvent(window, key, modifiers, true));
    }
    queue.push(Event::keyEvent(window, key, modifiers, down));
}

// Rounding to 120ths first absorbs float error: 0.999 gives 120 and so one notch. The integer
// division then drops the rest towards zero, so 1.5 gives 180 and one notch, and -1.5 gives minus
// one.
int32_t wheelNotches(float notches) { return int32_t(std::lround(notches * 120.0f)) / 120; }

// The dragged edge picks the leading dimension: left and right lead with the width, while top,
// bottom and the corners lead with the height. The minimum is applied to the leading one and the
// other follows from the ratio. At 16:9, a client width of 1600 gives a height of 900.
WindowRect keepAspectRatio(WindowRect rect, SizingEdge edge, int32_t frameWidth, int32_t frameHeight,
                           float aspectRatio) {
    const int32_t clientWidth = rect.right - frameWidth - rect.left;
    const int32_t clientHeight = rect.bottom - rect.top - frameHeight;
    int32_t width, height;
    if (edge == SizingEdge::Left || edge == SizingEdge::Right) {
        width = std::max(clientWidth, 320);
        height = int32_t(float(width) / aspectRatio);
    } else {
        height = std::max(clientHeight, 180);
        width = int32_t(float(height) * aspectRatio);
    }
    // The edge opposite the dragged one stays put, so a drag on the left side moves `left` and
    // keeps `right`.
    if (edge == SizingEdge::Left || edge == SizingEdge::TopLeft || edge == SizingEdge::BottomLeft) {
        rect.left = rect.right - frameWidth - width;
    } else {
        rect.right = rect.left + frameWidth + width;
    }
    rect.bottom = rect.top + height + frameHeight;
    return rect;
}

AspectRatioRule::Request AspectRatioRule::onReported(int32_t width, int32_t height, int32_t previousWidth,
                                                     float aspectRatio, int32_t frameWidth, int32_t frameHeight,
                                                     bool managed) {
    // One pixel of slack covers the truncation to whole pixels: at 16:9, 1000 × 562 gives 999 and
    // counts as on the ratio.
    const bool offRatio = std::abs(width - int32_t(float(height) * aspectRatio)) > 1;
    if (managed || !offRatio) {
        // No reported size equals -1, so the next size off the ratio gets a fresh request, even
        // one that was refused before.
        adjustedFromWidth_ = adjustedFromHeight_ = -1;
        return {};
    }
    if (width == adjustedFromWidth_ && height == adjustedFromHeight_) {
        // The window manager answered the request with this size: it stays, unasked, until it changes.
        return {};
    }
    // At 16:9, going from 1280 × 720 to 1600 × 720 follows the width and asks for 1600 × 900;
    // going to 1280 × 900 follows the height and asks for the same size.
    const SizingEdge edge = width != previousWidth ? SizingEdge::Right : SizingEdge::Bottom;
    const WindowRect rect =
        keepAspectRatio({0, 0, width + frameWidth, height + frameHeight}, edge, frameWidth, frameHeight, aspectRatio);
    // Keeps the size that was reported, not the one asked for, since a refusal shows itself as the
    // same report coming again.
    adjustedFromWidth_ = width;
    adjustedFromHeight_ = height;
    return {true, rect.right - rect.left - frameWidth, rect.bottom - rect.top - frameHeight};
}

namespace {

struct ButtonMapping {
    uint16_t bit;
    Key key;
};

// The bits must agree with those controllerButtons sets in PlatformSdl.cpp. Table order is also
// the order of the events when several buttons change in one poll.
constexpr ButtonMapping kPadButtons[] = {
    {0x0001, Key::GamepadUp},        {0x0002, Key::GamepadDown},   {0x0004, Key::GamepadLeft},
    {0x0008, Key::GamepadRight},     {0x0010, Key::GamepadStart},  {0x0020, Key::GamepadBack},
    {0x0040, Key::GamepadThumbL},    {0x0080, Key::GamepadThumbR}, {0x0100, Key::GamepadShoulderL},
    {0x0200, Key::GamepadShoulderR}, {0x0400, Key::GamepadGuide},  {0x1000, Key::GamepadA},
    {0x2000, Key::GamepadB},         {0x4000, Key::GamepadX},      {0x8000, Key::GamepadY},
};

// Indexes both the raw values and Pad::axes in GamepadTracker::update, so the initialiser of `raw`
// must keep this order. The Z axes are the triggers.
enum AxisIndex { LeftX = 0, LeftY = 1, LeftZ = 2, RightX = 3, RightY = 4, RightZ = 5 };

// Values within the dead zone, its limits included, count as 0: a trigger at 30 reads 0 and at 31
// reads 31. A sign of -1 turns the axis round, so a left stick at +10000 in Y is reported as
// -10000.
struct AxisRule {
    AxisIndex axis;
    int32_t deadZone;
    int32_t sign;
};

// In the order the axes are reported.
constexpr AxisRule kAxisRules[] = {
    {LeftZ, 30, 1}, {RightZ, 30, 1}, {LeftX, 7849, 1}, {LeftY, 7849, -1}, {RightX, 8689, 1}, {RightY, 8689, -1},
};

}  // namespace

// Appends to `out` without clearing it. A connection change comes first, then buttons, then axes;
// a state whose packet number equals the last one seen adds nothing more.
void GamepadTracker::update(uint16_t pad, const GamepadState* state, std::vector<Event>& out) {
    if (pad >= kMaxPads) {
        return;
    }
    Pad& tracked = pads_[pad];
    const bool connected = state != nullptr;
    if (connected != tracked.connected) {
        out.push_back(Event::gamepadEvent(pad, connected));
    }
    tracked.connected = connected;
    if (!connected || state->packet == tracked.packet) {
        return;
    }
    tracked.packet = state->packet;
    // XOR leaves the bits that differ: from 0x1000 to 0x3000 it gives 0x2000, so GamepadB alone is
    // reported, as a press because its old bit was clear.
    const uint16_t changed = tracked.buttons ^ state->buttons;
    for (const ButtonMapping& mapping : kPadButtons) {
        if ((changed & mapping.bit) != 0) {
            out.push_back(Event::keyEvent(0, mapping.key, 0, (tracked.buttons & mapping.bit) == 0));
        }
    }
    tracked.buttons = state->buttons;
    const int32_t raw[6] = {state->leftX,  state->leftY,  state->leftTrigger,
                            state->rightX, state->rightY, state->rightTrigger};
    for (const AxisRule& rule : kAxisRules) {
        const int32_t value = raw[rule.axis];
        int32_t& stored = tracked.axes[rule.axis];
        if (value != stored) {
            const int32_t filtered = (value > rule.deadZone || value < -rule.deadZone) ? value : 0;
            if (filtered != stored) {
                out.push_back(Event::axisEvent(pad, rule.axis, filtered * rule.sign));
            }
            stored = value;
        }
    }
}

}  // namespace orvel
