#pragma once

// Plain Xlib requests on other programs' windows, shared by the soak driver and the tests that drive
// the game from outside: finding a top-level window by its title, reading its pixels, and the close
// button's request. Header-only; link X11.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>
#include <vector>

namespace x11windows {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// The window's title (WM_NAME); empty when it has none.
inline std::string windowTitle(Display* display, Window window) {
    char* name = nullptr;
    std::string result;
    if (XFetchName(display, window, &name) && name != nullptr) {
        result = name;
        XFree(name);
    }
    return result;
}

// The first window below `parent`, depth first, whose title is `title`; 0 when there is none.
inline Window findWindow(Display* display, Window parent, const std::string& title) {
    Window root, parentOut;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        found = windowTitle(display, children[i]) == title ? children[i] : findWindow(display, children[i], title);
    }
    if (children != nullptr) XFree(children);
    return found;
}

// The pixels of a rectangle of the window, row by row from the top; empty when the server refuses
// the request (the rectangle must lie inside the window).
inline std::vector<Rgb> readPixels(Display* display, Window window, int x, int y, int width, int height) {
    std::vector<Rgb> pixels;
    if (width <= 0 || height <= 0) return pixels;
    XImage* image = XGetImage(display, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    pixels.reserve(size_t(width) * size_t(height));
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const unsigned long p = XGetPixel(image, column, row);
            pixels.push_back(Rgb{uint8_t((p >> 16) & 0xFF), uint8_t((p >> 8) & 0xFF), uint8_t(p & 0xFF)});
        }
    }
    XDestroyImage(image);
    return pixels;
}

// Sends the request the window manager sends when the user clicks the close button
// (WM_DELETE_WINDOW) and flushes it; true when it was sent.
inline bool requestClose(Display* display, Window window) {
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XFlush(display);
    return sent;
}

}  // namespace x11windows
