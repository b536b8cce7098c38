/*
 * Wraps one Xlib connection and one target window, turning window-relative requests into Xlib and
 * XTest calls. The constructor opens the connection and looks for XTest, then attach() picks the
 * window that later calls work on. Those calls use display_ without testing it, so usable() has to
 * be checked first, as main does.
 */
#include "XDisplay.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <thread>

namespace soak {

namespace {

// Errors from requests on a window that has just been destroyed; the caller finds out through
// windowAlive().
int gXErrors = 0;

// Replaces Xlib's default handler, which would end the process; Xlib ignores the returned value.
int countError(Display*, XErrorEvent*) {
    ++gXErrors;
    return 0;
}

}  // namespace

XDisplay::XDisplay() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) {
        problem_ = "cannot open the X display (DISPLAY is not set or the server is not running)";
        return;
    }
    XSetErrorHandler(countError);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    hasXTest_ = XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor) != 0;
    if (!hasXTest_) {
        problem_ = "the X server has no XTest extension";
    }
}

XDisplay::~XDisplay() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

bool XDisplay::attach(const std::string& wanted, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Overwrites the target on each poll, and a zero timeout returns false without searching.
        window_ = x11windows::findWindow(display_, DefaultRootWindow(display_), wanted);
        if (window_ != 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool XDisplay::windowAlive() {
    if (window_ == 0) {
        return false;
    }
    XWindowAttributes attributes;
    const int errorsBefore = gXErrors;
    const Status ok = XGetWindowAttributes(display_, window_, &attributes);
    // Waits for the server, so that outstanding errors have reached countError before the counter
    // is compared.
    XSync(display_, False);
    return ok != 0 && gXErrors == errorsBefore;
}

Size XDisplay::windowSize() {
    XWindowAttributes attributes;
    if (window_ == 0 || !XGetWindowAttributes(display_, window_, &attributes)) {
        // A size of 0 x 0 makes capture() refuse every rectangle.
        return {};
    }
    return {attributes.width, attributes.height};
}

std::vector<Rgb> XDisplay::capture(int x, int y, int width, int height) {
    std::vector<Rgb> pixels;
    if (window_ == 0 || width <= 0 || height <= 0) {
        return pixels;
    }
    const Size size = windowSize();
    // Nothing is clipped: in a window 640 wide, x = 600 with width 48 ends at 648 and yields no
    // pixels.
    if (x < 0 || y < 0 || x + width > size.width || y + height > size.height) {
        return pixels;
    }
    return x11windows::readPixels(display_, window_, x, y, width, height);
}

void XDisplay::origin(int& x, int& y) {
    Window child;
    x = y = 0;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
}

void XDisplay::moveMouse(int x, int y) {
    int left = 0, top = 0;
    // XTest takes root coordinates, and asking again on each move follows a moved window: with its
    // corner at (100, 50), point (28, 50) becomes (128, 100).
    origin(left, top);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), left + x, top + y, CurrentTime);
    flush();
}

void XDisplay::button(unsigned number, bool down) {
    XTestFakeButtonEvent(display_, number, down ? True : False, CurrentTime);
    flush();
}

void XDisplay::key(const std::string& keysym, bool down) {
    const KeySym symbol = XStringToKeysym(keysym.c_str());
    if (symbol == NoSymbol) {
        return;
    }
    // XTest presses keycodes, so a symbol absent from the current keyboard mapping sends nothing.
    const KeyCode code = XKeysymToKeycode(display_, symbol);
    if (code == 0) {
        return;
    }
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    flush();
}

void XDisplay::resize(int width, int height) {
    // Only sends the request; callers sleep afterwards to let the new size take effect.
    XResizeWindow(display_, window_, unsigned(width), unsigned(height));
    flush();
}

bool XDisplay::requestClose() { return x11windows::requestClose(display_, window_); }

void XDisplay::flush() { XFlush(display_); }

}  // namespace soak
