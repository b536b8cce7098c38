#pragma once

// Talks to the X server the way a player's desktop would: finds a window by its title, reads the
// screen back, moves and clicks the mouse and types through xdotool, and asks a window to close
// (WM_DELETE_WINDOW, the close button's request). Header-only; link X11.

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/common/X11Windows.h"

extern char** environ;

namespace testsupport {

using Rgb = x11windows::Rgb;

class X11Client {
public:
    // Other clients' windows come and go while this one looks at them: a request on a window that is
    // gone fails with BadWindow, which Xlib's default handler answers by exiting the test program.
    // The requests here report such failures through their results instead.
    X11Client() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler(ignoreError); }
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
            if (Window w = x11windows::findWindow(display_, DefaultRootWindow(display_), title)) return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    std::string title(Window window) { return x11windows::windowTitle(display_, window); }

    // The window's pixels, row by row from the top.
    std::vector<Rgb> capture(Window window, int& width, int& height) {
        XWindowAttributes attributes;
        width = height = 0;
        if (!XGetWindowAttributes(display_, window, &attributes)) return {};
        std::vector<Rgb> pixels = x11windows::readPixels(display_, window, 0, 0, attributes.width, attributes.height);
        if (!pixels.empty()) {
            width = attributes.width;
            height = attributes.height;
        }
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
    bool requestClose(Window window) { return x11windows::requestClose(display_, window); }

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
    static int ignoreError(Display*, XErrorEvent*) { return 0; }

    Display* display_;
};

// A child process started with an argument vector in a working directory, with this process's
// environment and `extraEnvironment` ("NAME=value" each) added. It is killed when the test program ends
// in any way, even killed itself (a test run past its time limit), so that no game is left playing on
// its own.
class Process {
public:
    Process(const std::string& program, const std::vector<std::string>& args, const std::string& workingDirectory,
            std::vector<std::string> extraEnvironment = {}) {
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
        for (auto& e : extraEnvironment) envp.push_back(e.data());
        envp.push_back(nullptr);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec.
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(kStartFailed);
            if (chdir(workingDirectory.c_str()) != 0) _exit(kStartFailed);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(kStartFailed);
        }
        if (pid_ < 0) pid_ = -1;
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
    // The child's exit code when it could not become the program.
    static constexpr int kStartFailed = 127;

    pid_t pid_ = -1;
    bool exited_ = false;
};

}  // namespace testsupport
