#pragma once

// Talks to the X server the way a player's desktop would: finds a window by its title, reads the
// screen back, moves and clicks the mouse and types through xdotool, and asks a window to close
// (WM_DELETE_WINDOW, the close button's request). Header-only; link X11.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

class X11Client {
public:
    X11Client() : display_(XOpenDisplay(nullptr)) {}
    ~X11Client() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    X11Client(const X11Client&) = delete;
    X11Client& operator=(const X11Client&) = delete;

    bool connected() const { return display_ != nullptr; }

    // The first top-level window whose title is `title`, waiting up to `timeout`; 0 when none.
    Window waitForWindow(const std::string& title, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Window w = find(DefaultRootWindow(display_), title)) return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    std::string title(Window window) {
        char* name = nullptr;
        std::string result;
        if (XFetchName(display_, window, &name) && name != nullptr) {
            result = name;
            XFree(name);
        }
        return result;
    }

    // The window's pixels, row by row from the top.
    std::vector<Rgb> capture(Window window, int& width, int& height) {
        XWindowAttributes attributes;
        std::vector<Rgb> pixels;
        width = height = 0;
        if (!XGetWindowAttributes(display_, window, &attributes)) return pixels;
        XImage* image = XGetImage(display_, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                  AllPlanes, ZPixmap);
        if (image == nullptr) return pixels;
        width = attributes.width;
        height = attributes.height;
        pixels.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                pixels[size_t(y) * size_t(width) + size_t(x)] =
                    Rgb{uint8_t((p >> 16) & 0xFF), uint8_t((p >> 8) & 0xFF), uint8_t(p & 0xFF)};
            }
        }
        XDestroyImage(image);
        return pixels;
    }

    Rgb pixel(Window window, int x, int y) {
        int w = 0, h = 0;
        auto pixels = capture(window, w, h);
        if (x < 0 || y < 0 || x >= w || y >= h) return {};
        return pixels[size_t(y) * size_t(w) + size_t(x)];
    }

    // Whether the pointer shows a cursor with any visible pixel (a hidden cursor is all transparent).
    bool cursorVisible() {
        XFixesCursorImage* image = XFixesGetCursorImage(display_);
        if (image == nullptr) return true;
        bool visible = false;
        for (size_t i = 0; i < size_t(image->width) * image->height && !visible; ++i) {
            visible = (image->pixels[i] >> 24) != 0;
        }
        XFree(image);
        return visible;
    }

    // The request the window manager sends when the player clicks the close button.
    bool requestClose(Window window) {
        const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
        const Atom deleteWindow = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        const bool sent = XSendEvent(display_, window, False, NoEventMask, &event) != 0;
        XFlush(display_);
        return sent;
    }

    // Runs xdotool with the given arguments on this display; true when it succeeded.
    static bool xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        std::vector<char*> argv;
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid;
        if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    Window find(Window parent, const std::string& title) {
        Window root, parentOut;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, parent, &root, &parentOut, &children, &count)) return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && found == 0; ++i) {
            if (this->title(children[i]) == title) {
                found = children[i];
            } else {
                found = find(children[i], title);
            }
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    Display* display_;
};

// A child process started with an argument vector in a working directory.
class Process {
public:
    Process(const std::string& program, const std::vector<std::string>& args, const std::string& workingDirectory) {
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }

    // The exit code, −1 if it ended by a signal, −2 if it is still running after `timeout`.
    int wait(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -2;
    }

    bool running() {
        int status = 0;
        if (exited_) return false;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            return false;
        }
        return true;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

}  // namespace testsupport
