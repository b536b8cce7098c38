#include "XDisplay.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <thread>

namespace soak {

namespace {

// Errors from requests on a window that has just been destroyed; the caller finds out through
// windowAlive().
int gXErrors = 0;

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
        window_ = find(DefaultRootWindow(display_), wanted);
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
    XSync(display_, False);
    return ok != 0 && gXErrors == errorsBefore;
}

Size XDisplay::windowSize() {
    XWindowAttributes attributes;
    if (window_ == 0 || !XGetWindowAttributes(display_, window_, &attributes)) {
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
    if (x < 0 || y < 0 || x + width > size.width || y + height > size.height) {
        return pixels;
    }
    XImage* image = XGetImage(display_, window_, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return pixels;
    }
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

void XDisplay::origin(int& x, int& y) {
    Window child;
    x = y = 0;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
}

void XDisplay::moveMouse(int x, int y) {
    int left = 0, top = 0;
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
    const KeyCode code = XKeysymToKeycode(display_, symbol);
    if (code == 0) {
        return;
    }
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    flush();
}

void XDisplay::resize(int width, int height) {
    XResizeWindow(display_, window_, unsigned(width), unsigned(height));
    flush();
}

bool XDisplay::requestClose() {
    const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display_, window_, False, NoEventMask, &event) != 0;
    flush();
    return sent;
}

void XDisplay::flush() { XFlush(display_); }

std::string XDisplay::title(Window window) {
    char* name = nullptr;
    std::string result;
    if (XFetchName(display_, window, &name) && name != nullptr) {
        result = name;
        XFree(name);
    }
    return result;
}

Window XDisplay::find(Window parent, const std::string& wanted) {
    Window root, parentOut;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, parent, &root, &parentOut, &children, &count)) {
        return 0;
    }
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        found = title(children[i]) == wanted ? children[i] : find(children[i], wanted);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

}  // namespace soak
