// The developer window in a window too small for it: it keeps inside the window and scrolls to its
// lower items instead of running past the window's bottom edge.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "kit/kit.h"
#include "support/GameOnNullKit.h"
#include "support/PrivateUserFolder.h"

using testsupport::GameOnNullKit;

namespace {

TEST(DeveloperWindow, InAWindowTooSmallForItScrollsInsteadOfRunningPastTheBottom) {
    // A layout of its own: the one other tests' games save in the shared folder may place the window
    // anywhere.
    testsupport::PrivateUserFolder user;
    GameOnNullKit game;
    ASSERT_TRUE(game.ok());
    game.frames(3);
    const ImGuiWindow* window = ImGui::FindWindowByName("Developer tools");
    ASSERT_NE(window, nullptr);
    ASSERT_GT(window->ContentSize.y, 500.0f) << "the window's items are taller than the small window";

    // The window the game runs in shrinks to 800 x 500 (as --size 800x500 makes it).
    game.state().width = 800;
    game.state().height = 500;
    kit::reset(800, 500);
    game.frames(3);
    window = ImGui::FindWindowByName("Developer tools");
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(ImGui::GetIO().DisplaySize.y, 500.0f);
    EXPECT_LE(window->Pos.y + window->Size.y, 500.0f) << "the window's bottom edge inside the window";
    EXPECT_GT(window->ScrollMax.y, 0.0f) << "the items below are scrolled to";
}

}  // namespace
