/*
 * Feeds key, mouse, size, focus and exit events through the event queue and checks the state left
 * by one pump call, which stands for one frame. Events are pushed first, then pumpEvents takes
 * them in order into the keyboard, the mouse and the window fields of AppState; presses and
 * releases are remembered for that frame only, while held keys and focus last. The window geometry
 * and gamepad tests call their code directly, the gamepad tracker writing its events to a vector.
 * The last test shares one queue between two threads.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <thread>

#include "orvel/platform/Platform.h"
#include "orvel/platform/SdlKeys.h"

using namespace orvel;

namespace {

struct Pump {
    AppState state;
    EventQueue queue;

    Pump() {
        state.keyboard = std::make_unique<Keyboard>();
        state.mouse = std::make_unique<Mouse>();
    }
    // Handles the queued events as one frame; true means that an exit event was met.
    bool frame() { return pumpEvents(state, queue); }
    Keyboard& keys() { return *state.keyboard; }
};

}  // namespace

// Press and release marks are kept apart from whether the key is down at the end of the frame, so
// a tap within one frame sets both marks and leaves the key up. A press repeated with the same
// modifiers is no new press, but one with other modifiers counts as a release and a press: KeyA
// held plain and then pressed with left Ctrl ends as down, pressed and released.
TEST(Keyboard, FrameRulesForPressesReleasesAndModifiers) {
    struct Step {
        Key key;
        bool down;
        uint8_t modifiers;
    };
    struct Case {
        const char* name;
        std::vector<std::vector<Step>> frames;  // events per frame
        uint8_t flags;                          // of KeyA after the last frame
        uint8_t modifiers;
    };
    const Case cases[] = {
        {"press and release between two frames",
         {{{Key::KeyA, true, 0}, {Key::KeyA, false, 0}}},
         Keyboard::kPressed | Keyboard::kReleased,
         0},
        {"held over a frame", {{{Key::KeyA, true, 0}}, {}}, Keyboard::kDown, 0},
        {"pressed with shift",
         {{{Key::KeyA, true, Modifier::LeftShift}}},
         Keyboard::kDown | Keyboard::kPressed,
         Modifier::LeftShift},
        {"modifier change while held",
         {{{Key::KeyA, true, 0}}, {{Key::KeyA, true, Modifier::LeftCtrl}}},
         Keyboard::kDown | Keyboard::kPressed | Keyboard::kReleased,
         Modifier::LeftCtrl},
        {"shift released while A is held",
         {{{Key::KeyA, true, Modifier::LeftShift}}, {{Key::KeyA, true, Modifier::LeftShift}}},
         Keyboard::kDown,
         Modifier::LeftShift},
        {"released next frame", {{{Key::KeyA, true, 0}}, {{Key::KeyA, false, 0}}}, Keyboard::kReleased, 0},
    };
    for (const Case& c : cases) {
        Pump pump;
        // Each inner list is one frame, and an empty one still pumps: that is what clears the
        // press mark in the case of a key held over a frame.
        for (const auto& frame : c.frames) {
            for (const Step& step : frame) pushKeyEvents(pump.queue, 0, step.key, step.modifiers, step.down);
            EXPECT_FALSE(pump.frame());
        }
        EXPECT_EQ(pump.keys().flags(Key::KeyA), c.flags) << c.name;
        EXPECT_EQ(pump.keys().modifiers(Key::KeyA), c.modifiers) << c.name;
    }
}

// A mask asks for any of its modifiers, not for all of them: left Shift alone satisfies left or
// right Shift. Without a mask, wasPressed accepts the key although Shift is held.
TEST(Keyboard, ModifierMasks) {
    Pump pump;
    pushKeyEvents(pump.queue, 0, Key::KeyA, Modifier::LeftShift, true);
    pump.frame();
    EXPECT_TRUE(pump.keys().isDown(Key::KeyA, Keyboard::kAnyModifiers));
    EXPECT_TRUE(pump.keys().isDown(Key::KeyA, Modifier::LeftShift | Modifier::RightShift));
    EXPECT_FALSE(pump.keys().isDown(Key::KeyA, Modifier::LeftCtrl));
    EXPECT_TRUE(pump.keys().wasPressed(Key::KeyA));
    EXPECT_FALSE(pump.keys().wasReleased(Key::KeyA));
}

// A player holds one modifier and taps another (or a key without a code of its own), as SDL reports
// it and the platform turns it into key events: the held modifier stays down.
TEST(SdlKeys, EachModifierIsAKeyOfItsOwnThatAnothersTapLeavesHeld) {
    struct Held {
        SDL_Keycode code;
        uint16_t mod;
        Key key;
    };
    const Held modifiers[] = {
        {SDLK_LSHIFT, KMOD_LSHIFT, Key::LeftShift}, {SDLK_RSHIFT, KMOD_RSHIFT, Key::RightShift},
        {SDLK_LCTRL, KMOD_LCTRL, Key::LeftCtrl},    {SDLK_RCTRL, KMOD_RCTRL, Key::RightCtrl},
        {SDLK_LALT, KMOD_LALT, Key::LeftAlt},       {SDLK_RALT, KMOD_RALT, Key::RightAlt},
        {SDLK_LGUI, KMOD_LGUI, Key::LeftMeta},      {SDLK_RGUI, KMOD_RGUI, Key::RightMeta},
    };
    // Listed with Key::None, so it is only tapped, never held, and has no key state of its own to
    // check.
    const Held capsLock{SDLK_CAPSLOCK, KMOD_CAPS, Key::None};
    std::vector<Held> tapped(std::begin(modifiers), std::end(modifiers));
    tapped.push_back(capsLock);
    for (const Held& held : modifiers) {
        EXPECT_EQ(keyFromSdl(held.code), held.key) << SDL_GetKeyName(held.code);
        for (const Held& tap : tapped) {
            if (tap.code == held.code) continue;
            SCOPED_TRACE(std::string(SDL_GetKeyName(held.code)) + " held, " + SDL_GetKeyName(tap.code) + " tapped");
            Pump pump;
            // Here mod is the whole mask SDL reports with the event, not just the key's own bit.
            auto event = [&](const Held& key, uint16_t mod, bool down) {
                pushKeyEvents(pump.queue, 0, keyFromSdl(key.code), modifiersFromSdl(mod), down);
            };
            event(held, held.mod, true);
            pump.frame();
            // The tap's press reports both modifiers and its release only the held one, while the
            // held key gets no event. Each event has a frame to itself, so a wrong release mark on
            // the held key in the last frame would come from the tap's release.
            event(tap, held.mod | tap.mod, true);
            pump.frame();
            event(tap, held.mod, false);
            pump.frame();
            EXPECT_TRUE(pump.keys().isDown(held.key));
            EXPECT_FALSE(pump.keys().wasReleased(held.key));
            if (tap.key != Key::None) {
                EXPECT_FALSE(pump.keys().isDown(tap.key));
                EXPECT_TRUE(pump.keys().wasReleased(tap.key));
            }
        }
    }
    EXPECT_EQ(modifiersFromSdl(KMOD_LSHIFT | KMOD_RCTRL), Modifier::LeftShift | Modifier::RightCtrl);
}

// A lone release of Print queues a press before it, so wasPressed can see the key. The first half
// pops the raw events, which empties the queue; the second pushes again and looks at the keyboard
// after one frame.
TEST(Keyboard, PrintScreenReleaseComesWithAPress) {
    Pump pump;
    pushKeyEvents(pump.queue, 0, Key::Print, 0, false);
    Event first, second, none;
    ASSERT_TRUE(pump.queue.pop(first));
    ASSERT_TRUE(pump.queue.pop(second));
    EXPECT_FALSE(pump.queue.pop(none));
    EXPECT_TRUE(first.key.down);
    EXPECT_FALSE(second.key.down);
    pushKeyEvents(pump.queue, 0, Key::Print, 0, false);
    pump.frame();
    EXPECT_TRUE(pump.keys().wasPressed(Key::Print));
    EXPECT_TRUE(pump.keys().wasReleased(Key::Print));
    EXPECT_FALSE(pump.keys().isDown(Key::Print));
}

TEST(Mouse, EventsUpdatePositionButtonsAndWheel) {
    Pump pump;
    pump.state.width = 1000;
    pump.state.height = 500;
    pump.queue.push(Event::mouseEvent(0, 250, 125, 0, MouseButton::None, false, true));
    // The move that follows carries no button and down = false; it must not let go of the right
    // button.
    pump.queue.push(Event::mouseEvent(0, 250, 125, 0, MouseButton::Right, true, false));
    pump.queue.push(Event::mouseEvent(0, 500, 250, 3, MouseButton::None, false, true));
    pump.frame();
    const Mouse& mouse = *pump.state.mouse;
    EXPECT_EQ(mouse.position().x, 500);
    EXPECT_EQ(mouse.position().wheel, 3);
    EXPECT_FLOAT_EQ(mouse.normalizedPosition()[0], 0.5f);
    EXPECT_FLOAT_EQ(mouse.normalizedPosition()[1], 0.5f);
    EXPECT_TRUE(mouse.button(MouseButton::Right));
    EXPECT_FALSE(mouse.button(MouseButton::Left));

    EXPECT_EQ(wheelNotches(1.0f), 1);
    EXPECT_EQ(wheelNotches(-1.0f), -1);
    EXPECT_EQ(wheelNotches(0.5f), 0) << "a high-resolution delta of 60 adds nothing";
    EXPECT_EQ(wheelNotches(2.0f), 2);
}

TEST(Mouse, AClickBetweenTwoFramesIsSeenAtItsOwnPositionsAndForgottenTheFrameAfter) {
    Pump pump;
    pump.state.width = 1000;
    pump.state.height = 500;
    // Press and release keep the positions of their own events, 100 and 110, while position()
    // follows the later move to 400. The move adds no transition, so three events give two.
    pump.queue.push(Event::mouseEvent(0, 100, 50, 0, MouseButton::Left, true, false));
    pump.queue.push(Event::mouseEvent(0, 110, 52, 0, MouseButton::Left, false, false));
    pump.queue.push(Event::mouseEvent(0, 400, 300, 0, MouseButton::None, false, true));
    pump.frame();
    const Mouse& mouse = *pump.state.mouse;
    EXPECT_FALSE(mouse.button(MouseButton::Left)) << "released by the end of the frame";
    EXPECT_TRUE(mouse.wasPressed(MouseButton::Left)) << "but the press is not lost";
    EXPECT_FALSE(mouse.wasPressed(MouseButton::Right));
    ASSERT_EQ(mouse.transitions().size(), 2u);
    EXPECT_TRUE(mouse.transitions()[0].down);
    EXPECT_EQ(mouse.transitions()[0].x, 100);
    EXPECT_FALSE(mouse.transitions()[1].down);
    EXPECT_EQ(mouse.transitions()[1].x, 110);
    EXPECT_EQ(mouse.transitions()[1].y, 52);
    EXPECT_EQ(mouse.position().x, 400);

    pump.frame();
    EXPECT_TRUE(mouse.transitions().empty());
    EXPECT_FALSE(mouse.wasPressed(MouseButton::Left));

    // Even i presses and odd i releases, four events more than the list can hold. The list stops
    // at its limit, yet the button follows the last event: it ends down only if the total is odd.
    for (size_t i = 0; i < Mouse::kMaxTransitions + 4; ++i) {
        pump.queue.push(Event::mouseEvent(0, 1, 1, 0, MouseButton::Right, i % 2 == 0, false));
    }
    pump.frame();
    EXPECT_EQ(mouse.transitions().size(), Mouse::kMaxTransitions) << "a flood is cut, not overflowing";
    EXPECT_TRUE(mouse.button(MouseButton::Right) == ((Mouse::kMaxTransitions + 4) % 2 == 1))
        << "the button state still follows the last event";
}

TEST(EventPump, ExitStopsAtOnceAndSizeUpdatesTheState) {
    Pump pump;
    pump.queue.push(Event::sizeEvent(0, 800, 600));
    EXPECT_FALSE(pump.frame());
    EXPECT_EQ(pump.state.width, 800u);
    EXPECT_EQ(pump.state.height, 600u);
    // The exit is ahead in the queue, so frame() returns true and the 1 x 1 size behind it leaves
    // the state alone.
    pump.queue.push(Event::exit());
    pump.queue.push(Event::sizeEvent(0, 1, 1));
    EXPECT_TRUE(pump.frame());
    EXPECT_EQ(pump.state.width, 800u) << "nothing after the exit event is handled";
}

TEST(EventPump, FocusEventsCarryTheWindowsFocusAndThePointersPresence) {
    Pump pump;
    EXPECT_FALSE(pump.state.windowFocused) << "nothing is assumed before the window system says so";
    EXPECT_FALSE(pump.state.pointerInside);
    pump.queue.push(Event::focusEvent(0, true, false));
    pump.queue.push(Event::focusEvent(0, true, true));
    pump.frame();
    EXPECT_TRUE(pump.state.windowFocused);
    EXPECT_TRUE(pump.state.pointerInside) << "the last event of the frame holds";
    // Focus and pointer presence are independent: the pointer may be inside a window that has no
    // focus.
    pump.queue.push(Event::focusEvent(0, false, true));
    pump.frame();
    EXPECT_FALSE(pump.state.windowFocused);
    EXPECT_TRUE(pump.state.pointerInside);
    pump.frame();
    EXPECT_FALSE(pump.state.windowFocused) << "the state stays until the next event";
    EXPECT_TRUE(pump.state.pointerInside);
}

TEST(WindowGeometry, KeepsTheAspectRatioWithAMinimumSize) {
    const float aspect = 1280.0f / 720.0f;
    // Rectangles include the window frame, so the ratio and the minimum size apply to what remains
    // after 16 and 39 are taken off.
    struct Case {
        const char* name;
        WindowRect proposed;
        SizingEdge edge;
        WindowRect expected;
    };
    // Frame of 16 × 39 pixels around the client area.
    const Case cases[] = {
        {"right edge to 200",
         {100, 50, 100 + 16 + 200, 50 + 39 + 720},
         SizingEdge::Right,
         {100, 50, 100 + 16 + 320, 50 + 39 + 180}},
        {"right edge to 640", {0, 0, 16 + 640, 39 + 100}, SizingEdge::Right, {0, 0, 16 + 640, 39 + 360}},
        {"bottom edge to 360", {0, 0, 16 + 100, 39 + 360}, SizingEdge::Bottom, {0, 0, 16 + 640, 39 + 360}},
        {"left edge moves the left side",
         {300, 0, 300 + 16 + 640, 39 + 10},
         SizingEdge::Left,
         {300, 0, 300 + 16 + 640, 39 + 360}},
        {"bottom-left edge to 90 high",
         {500, 0, 1000, 39 + 90},
         SizingEdge::BottomLeft,
         {1000 - 16 - 320, 0, 1000, 39 + 180}},
    };
    for (const Case& c : cases) {
        // The dragged edge decides which dimension leads and which edges stay. Bottom-left at 90
        // high would be 160 wide, under the minimum of 320 x 180; the right edge stays at 1000, so
        // left becomes 1000 - 16 - 320 = 664.
        const WindowRect r = keepAspectRatio(c.proposed, c.edge, 16, 39, aspect);
        EXPECT_EQ(r.left, c.expected.left) << c.name;
        EXPECT_EQ(r.top, c.expected.top) << c.name;
        EXPECT_EQ(r.right, c.expected.right) << c.name;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.name;
    }
}

// A sequence of reported client sizes and what the rule asks for after each.
TEST(WindowGeometry, AspectRatioRuleFollowsTheSizeTheWindowHas) {
    constexpr float kAspect = 1280.0f / 720.0f;
    // One reported size and the answer expected to it. A maximised window has managed set and gets
    // no request. The request sizes are read only when resize is true, so the zeros elsewhere are
    // fillers.
    struct Report {
        int32_t width, height;
        bool managed;
        bool resize;
        int32_t requestWidth, requestHeight;
    };
    struct Case {
        const char* name;
        std::vector<Report> reports;
    };
    // The dimension that changed leads. From width 1280 to 1000 the width leads and the height is
    // 1000 * 9 / 16 = 562.5, cut to 562; at 1280 x 900 the width is unchanged, so the height leads
    // and asks for 900 * 16 / 9 = 1600. Cutting leaves 1000 x 562 slightly off the ratio, and the
    // rule must still accept it.
    const Case cases[] = {
        {"granted", {{1000, 700, false, true, 1000, 562}, {1000, 562, false, false, 0, 0}}},
        {"on the ratio", {{1600, 900, false, false, 0, 0}}},
        {"bottom edge", {{1280, 900, false, true, 1600, 900}, {1600, 900, false, false, 0, 0}}},
        // A tiling window manager answers with the size the window had: it is kept, without asking again.
        {"refused",
         {{1000, 700, false, true, 1000, 562}, {1000, 700, false, false, 0, 0}, {1000, 700, false, false, 0, 0}}},
        // Refused once, then the user drags again: that size gets its own request.
        {"refused then dragged",
         {{1000, 700, false, true, 1000, 562}, {1000, 700, false, false, 0, 0}, {1100, 700, false, true, 1100, 618}}},
        {"maximised", {{1920, 1000, true, false, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule carries what it asked for from one report to the next, so each case needs a
        // fresh one.
        AspectRatioRule rule;
        int32_t previousWidth = 1280;
        for (const Report& r : c.reports) {
            const AspectRatioRule::Request request =
                rule.onReported(r.width, r.height, previousWidth, kAspect, 16, 39, r.managed);
            EXPECT_EQ(request.resize, r.resize) << r.width << "x" << r.height;
            if (r.resize) {
                EXPECT_EQ(request.width, r.requestWidth);
                EXPECT_EQ(request.height, r.requestHeight);
            }
            // The next report is compared with the width last reported, not with the one
            // requested, which may have been refused.
            previousWidth = r.width;
        }
    }
}

TEST(Gamepad, ButtonsAxesDeadZonesAndConnection) {
    GamepadTracker tracker;
    std::vector<Event> events;
    GamepadState state;
    state.packet = 1;
    state.buttons = 0x1000 | 0x0001;  // A and d-pad up
    state.leftX = 7000;               // inside the dead zone
    state.leftY = 20000;
    state.rightTrigger = 20;  // inside the trigger dead zone
    state.leftTrigger = 200;
    tracker.update(0, &state, events);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].type, EventType::Gamepad);
    EXPECT_TRUE(events[0].gamepad.connected);
    std::vector<std::pair<Key, bool>> keys;
    std::vector<std::pair<int32_t, int32_t>> axes;
    for (const Event& e : events) {
        if (e.type == EventType::Key) keys.push_back({e.key.key, e.key.down});
        if (e.type == EventType::Axis) axes.push_back({e.axis.axis, e.axis.value});
    }
    // Keys come in bit order, 0x0001 before 0x1000, whatever order they were combined in.
    EXPECT_EQ(keys, (std::vector<std::pair<Key, bool>>{{Key::GamepadUp, true}, {Key::GamepadA, true}}));
    // Left Z first; left X stays 0 inside its dead zone; left Y is reported with its sign flipped.
    EXPECT_EQ(axes, (std::vector<std::pair<int32_t, int32_t>>{{2, 200}, {1, -20000}}));

    events.clear();
    tracker.update(0, &state, events);
    EXPECT_TRUE(events.empty()) << "same packet: nothing new";

    events.clear();
    state.packet = 2;
    // Only the 0x1000 bit is cleared: d-pad up stays held and the axes are as before, so one
    // release is all that comes.
    state.buttons = 0x0001;
    tracker.update(0, &state, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].key.key, Key::GamepadA);
    EXPECT_FALSE(events[0].key.down);

    events.clear();
    // A null state means that no pad is there. A single event tells it, with no separate release
    // for d-pad up, which was still held.
    tracker.update(0, nullptr, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].gamepad.connected);
}

TEST(EventQueueConcurrent, OneProducerOneConsumerKeepOrder) {
    EventQueue queue;
    constexpr int kCount = 100000;
    std::thread producer([&] {
        // The x position carries the sequence number, so an event lost or swapped on the way shows
        // as a wrong value at a later pop.
        for (int i = 0; i < kCount; ++i) queue.push(Event::mouseEvent(0, i, 0, 0, MouseButton::None, false, true));
    });
    int expected = 0;
    Event event;
    while (expected < kCount) {
        if (queue.pop(event)) {
            ASSERT_EQ(event.mouse.x, expected);
            ++expected;
        }
    }
    // After the join nothing more can be pushed, so the queue must now be empty.
    producer.join();
    EXPECT_FALSE(queue.pop(event));
}
