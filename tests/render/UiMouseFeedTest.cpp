/*
 * Checks that button changes gathered within one mouse frame are handed to the UI one per call of
 * next(), each with the pointer position at which it happened. The tests feed events into a Mouse,
 * take a UI frame with next(), and call beginFrame() before going on to another frame. Once the
 * backlog is empty, next() reports the mouse as it stands.
 */
#include <gtest/gtest.h>

#include "orvel/render/UiMouseFeed.h"

using namespace orvel;

namespace {
constexpr uint32_t kWidth = 800, kHeight = 600;
}  // namespace

TEST(UiMouseFeed, AClickWithinOneFrameReachesTheUiAsAPressThenAReleaseWhereEachHappened) {
    Mouse mouse;
    UiMouseFeed feed;
    mouse.setPosition(10, 20, 0, kWidth, kHeight);
    mouse.setButton(MouseButton::Left, true);
    mouse.setPosition(12, 21, 0, kWidth, kHeight);
    mouse.setButton(MouseButton::Left, false);
    mouse.setPosition(500, 400, 0, kWidth, kHeight);

    UiMouseFeed::Frame frame = feed.next(mouse);
    EXPECT_TRUE(frame.down[0]);
    EXPECT_EQ(frame.x, 10);
    EXPECT_EQ(frame.y, 20);

    mouse.beginFrame();
    frame = feed.next(mouse);
    EXPECT_FALSE(frame.down[0]);
    EXPECT_EQ(frame.x, 12) << "the release is where the button came up, not where the pointer went";
    EXPECT_EQ(frame.y, 21);

    mouse.beginFrame();
    frame = feed.next(mouse);
    EXPECT_FALSE(frame.down[0]);
    EXPECT_EQ(frame.x, 500) << "with nothing left to hand over, the UI sees the mouse as it is";
    EXPECT_EQ(feed.pending(), 0u);
}

TEST(UiMouseFeed, ButtonsKeepTheirStateAcrossTransitionsOfOtherButtonsAndAFloodIsCut) {
    Mouse mouse;
    UiMouseFeed feed;
    mouse.setButton(MouseButton::Middle, true);
    mouse.setButton(MouseButton::Right, true);
    UiMouseFeed::Frame frame = feed.next(mouse);
    EXPECT_FALSE(frame.down[1]) << "one transition a frame";
    // Index 2 is the middle button and 1 the right; Middle was pressed first, so it is delivered
    // first.
    EXPECT_TRUE(frame.down[2]);
    mouse.beginFrame();
    frame = feed.next(mouse);
    EXPECT_TRUE(frame.down[1]);
    EXPECT_TRUE(frame.down[2]);

    mouse.beginFrame();
    // Even i presses and odd i releases, so an even number of transitions leaves the button up.
    for (size_t i = 0; i < Mouse::kMaxTransitions; ++i) mouse.setButton(MouseButton::Left, i % 2 == 0);
    feed.next(mouse);
    EXPECT_LT(feed.pending(), UiMouseFeed::kMaxPending);
    mouse.beginFrame();
    // One call more than the largest backlog, so the feed must run dry whatever was kept.
    for (size_t i = 0; i <= UiMouseFeed::kMaxPending; ++i) feed.next(mouse);
    EXPECT_EQ(feed.pending(), 0u);
    EXPECT_FALSE(feed.next(mouse).down[0]) << "ends as the mouse is";
}
