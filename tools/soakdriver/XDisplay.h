#pragma once

// The soak driver's connection to the X server: finds the game's window, reads its pixels, and plays
// input through the XTest extension as if a player used the real mouse and keyboard. Window-relative
// coordinates throughout. X errors caused by a window that went away are counted, not fatal: the driver
// then notices that the window is gone and stops.

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/X11Windows.h"

namespace soak {

using Rgb = x11windows::Rgb;

struct Size {
    int width = 0;
    int height = 0;
};

class XDisplay {
public:
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // Connected, and the server has the XTest extension.
    bool usable() const { return display_ != nullptr && hasXTest_; }
    const std::string& problem() const { return problem_; }

    // Waits for a top-level window with this title and makes it the target; false on timeout.
    bool attach(const std::string& title, std::chrono::milliseconds timeout);
    // The target still exists (a crashed game takes its window with it).
    bool windowAlive();
    Size windowSize();

    // The pixels of a rectangle of the window, row by row; empty when it cannot be read.
    std::vector<Rgb> capture(int x, int y, int width, int height);

    void moveMouse(int x, int y);
    // X button numbers: 1 left, 2 middle, 3 right, 4 wheel up, 5 wheel down.
    void button(unsigned number, bool down);
    // A key by its key symbol name ("z", "Shift_L").
    void key(const std::string& keysym, bool down);
    // Asks the window system to give the window this client size, as a user dragging its border would.
    void resize(int width, int height);
    // The close button's request (WM_DELETE_WINDOW).
    bool requestClose();
    void flush();

private:
    void origin(int& x, int& y);

    Display* display_ = nullptr;
    Window window_ = 0;
    bool hasXTest_ = false;
    std::string problem_;
};

}  // namespace soak
