#pragma once

// Plays random player input into the game's window: mouse moves, clicks and drags with each button,
// Shift-drags, the wheel, the camera keys held and released, window resizes, and clicks on every
// button and checkbox of the "Developer tools" window. Everything random comes from one seed, so a run
// replays the same sequence of actions (their timing against the game's frames may differ).

#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "DeveloperToolsLayout.h"
#include "XDisplay.h"

namespace soak {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

class InputPlayer {
public:
    // Without developer tools, nothing is clicked in that window and the buttons are held a fixed time.
    InputPlayer(XDisplay& display, uint64_t seed, bool developerTools);

    // Waits until every button and checkbox shows where the layout says; false on timeout, with the
    // items that did not show listed in `missing`.
    bool waitForDeveloperTools(Milliseconds timeout, std::string& missing);

    // Finds how long a mouse button must stay down for the game to see it: clicks "Terrain bounding
    // boxes" with ever longer holds until its check mark appears, then clicks it off again. False when
    // no hold up to the longest tried toggles it (the layout or the input path is broken).
    bool calibrate();
    Milliseconds hold() const { return hold_; }

    // Clicks every button and checkbox once, in random order, then plays random input until
    // `deadline`. False when the game's window went away during the run.
    bool play(Clock::time_point deadline);

    // Lets go of every key and button still held.
    void releaseAll();

    // One line per kind of action with its count.
    std::string summary() const;

private:
    enum class Action {
        Move,
        LeftClick,
        RightClick,
        LeftDrag,
        RightDrag,
        MiddleDrag,
        ShiftDrag,
        Wheel,
        CameraKey,
        Resize,
        DeveloperTools,
        GameKey,
        PauseMenu,
    };
    struct HeldKey {
        std::string keysym;
        Clock::time_point release;
    };

    void act(Action action);
    void clickItem(const DeveloperToolsItem& item);
    bool isChecked(const DeveloperToolsItem& item);
    bool looksLikeItem(const DeveloperToolsItem& item);
    void click(unsigned button, int x, int y, Milliseconds held);
    void drag(unsigned button, Milliseconds atLeast);
    void glide(int toX, int toY, int steps, Milliseconds stepDelay);
    void pressButton(unsigned button, bool down);
    void pressKey(const std::string& keysym, bool down);
    void releaseDueKeys(bool all);
    void resizeWindow();
    void parkMouse();
    bool fits(const Rect& rect);
    // A random point of the window outside the developer window's area.
    void gamePoint(int& x, int& y);
    int uniform(int low, int high);
    Milliseconds between(Milliseconds low, Milliseconds high);
    void sleep(Milliseconds duration);

    XDisplay& display_;
    std::mt19937_64 random_;
    bool developerTools_;
    Milliseconds hold_;
    int mouseX_ = 0, mouseY_ = 0;
    std::vector<HeldKey> heldKeys_;
    std::vector<unsigned> heldButtons_;
    bool shiftHeld_ = false;
    std::vector<size_t> itemOrder_;
    size_t nextItem_ = 0;
    std::map<std::string, int> counts_;
};

}  // namespace soak
