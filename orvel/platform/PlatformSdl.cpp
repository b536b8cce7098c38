// The platform layer on SDL2: the window, its GL context, keyboard, mouse and game pads.
#include <SDL.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "orvel/core/Log.h"
#include "orvel/core/Timer.h"
#include "orvel/platform/GraphicsDriver.h"
#include "orvel/platform/Platform.h"
#include "orvel/platform/ProcessHeap.h"
#include "orvel/platform/SdlKeys.h"
#include "orvel/platform/WindowDrawableSize.h"

namespace orvel {

namespace {

// The id of the one window. Commands for another id are ignored, and pumpEvents compares against
// the same 0 before it resets the renderer.
constexpr uint16_t kMainWindow = 0;
// Bits of Impl::windowFlags, which are the platform layer's own and unrelated to the SDL_WINDOW_*
// flags that run passes to SDL.
constexpr uint32_t kFlagKeepAspectRatio = 0x1;
constexpr uint32_t kFlagShowCursor = 0x4;
// The process's exit code when the application thread ends with an error.
constexpr int kApplicationFailed = 1;

// SDL's video drivers that show nothing on any screen; the game refuses to run on them.
constexpr const char* kInvisibleVideoDrivers[] = {"offscreen", "dummy"};

// Travels in the `code` of an SDL user event. SetTitle's data1 points to a heap string that
// whoever takes the event must delete; the other commands put their value in the pointer itself or
// carry none.
enum class Command : int32_t {
    SetTitle = 2,
    SetSize = 4,
    SetCursorVisible = 6,
    ApplicationEnded = 8,
    SetFullscreen = 10
};

// SIGINT or SIGTERM arrived: the message loop ends the game as a closed window does. The game's own
// handlers replace SDL's, which stay away when the signal was ignored at start (as in a job started in
// the background); a second signal of the kind ends the process at once.
std::atomic<bool> endSignalled{false};
// A handler can interrupt a thread at any point, so an atomic that hid a lock could deadlock
// there.
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
constexpr int kEndSignals[] = {SIGINT, SIGTERM};

// Does no more than set the flag, because little else is allowed in a signal handler; the loop in
// run turns it into an exit event.
void onEndSignal(int) { endSignalled.store(true, std::memory_order_relaxed); }

// Before SDL's first initialisation, which would install its own handlers.
void leaveSignalsToTheGame() { SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); }

// Where only an X display is named, SDL goes straight to X11: probing Wayland first loads its library,
// which prints its own complaint about XDG_RUNTIME_DIR (unset under su or in a bare container) to
// standard error before X11 is even tried. A player's own SDL_VIDEODRIVER is left as it is.
void preferX11WhereOnlyItIsNamed() {
    if (std::getenv("DISPLAY") != nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("SDL_VIDEODRIVER") == nullptr) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
}

void catchEndSignals() {
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    // The default action comes back as the handler is entered, which is what lets a second signal
    // end the process.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int kind : kEndSignals) sigaction(kind, &action, nullptr);
}

// Further buttons, such as the side ones, are still queued, but as None.
MouseButton translateButton(uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return MouseButton::Left;
        case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
        case SDL_BUTTON_RIGHT: return MouseButton::Right;
        default: return MouseButton::None;
    }
}

// Samples the buttons held now into one mask; A and Start together give 0x1010. The bits must
// agree with kPadButtons in Platform.cpp, which turns them into keys.
uint16_t controllerButtons(SDL_GameController* pad) {
    struct Mapping {
        SDL_GameControllerButton button;
        uint16_t bit;
    };
    static constexpr Mapping kMappings[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0001},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0002},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0004},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0008},
        {SDL_CONTROLLER_BUTTON_START, 0x0010},
        {SDL_CONTROLLER_BUTTON_BACK, 0x0020},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0040},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0080},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0100},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0200},
        {SDL_CONTROLLER_BUTTON_GUIDE, 0x0400},
        {SDL_CONTROLLER_BUTTON_A, 0x1000},
        {SDL_CONTROLLER_BUTTON_B, 0x2000},
        {SDL_CONTROLLER_BUTTON_X, 0x4000},
        {SDL_CONTROLLER_BUTTON_Y, 0x8000},
    };
    uint16_t bits = 0;
    for (const Mapping& m : kMappings) {
        if (SDL_GameControllerGetButton(pad, m.button)) {
            bits |= m.bit;
        }
    }
    return bits;
}

// SDL's stick Y grows downwards while GamepadState has +Y up. Negating -32768 gives 32768, which
// does not fit in 16 bits, so it becomes 32767.
int16_t flipY(int16_t value) { return value == -32768 ? 32767 : int16_t(-value); }

// Scales SDL's 0 to 32767 to 0 to 255, rounding down: 16384 gives 127 and 32767 gives 255.
// Negative readings count as released.
uint8_t trigger(int16_t value) { return value <= 0 ? 0 : uint8_t((int32_t(value) * 255) / 32767); }

}  // namespace

// Mostly the message thread's own state. The application thread also reads `window`, `context` and
// `userEvent`, which run sets before it starts that thread and, for the first two, clears only
// after joining it; `drawableSize` changes while both run and is therefore atomic.
struct PlatformContext::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    uint32_t userEvent = 0;
    uint32_t windowFlags = kFlagKeepAspectRatio | 0x2 | kFlagShowCursor;
    // The size last reported or set by a command. AspectRatioRule gets this width as the previous
    // one to tell which edge moved.
    int32_t width = 1280, height = 720;
    bool startFullscreen = false;
    // What the window's borders add to the client size; 0 when SDL cannot tell.
    int32_t frameWidth = 0, frameHeight = 0;
    // The ratio held while the user resizes; a SetSize command replaces it with that of the new
    // size.
    float aspectRatio = 1280.0f / 720.0f;
    AspectRatioRule sizing;
    // The running total of notches, not the last movement. Each mouse event carries it, since the
    // pump overwrites the wheel along with the position.
    int32_t mouseWheel = 0;
    int32_t wheelRemainder = 0;
    // The window's keyboard focus and whether the pointer is over it, as last reported.
    bool focused = false;
    bool pointerInside = false;
    std::atomic<bool> initialized{false};
    // The GL drawable's size as the window system last reported it (width << 16 | height), written on
    // the message thread, read by the kit on the application thread.
    std::atomic<uint32_t> drawableSize{0};
    // Set together with pushing the exit event and tested first, so that the queue gets a single
    // one; it also ends the message loop.
    bool exit = false;
    // The slot number is the pad number in events. A slot emptied by a removal is used again by a
    // later pad.
    SDL_GameController* pads[GamepadTracker::kMaxPads] = {};
    // The last polled state of each slot, whose packet number is counted up here because SDL
    // supplies none.
    GamepadState padStates[GamepadTracker::kMaxPads] = {};
    GamepadTracker padTracker;
    int64_t nextPadPoll = 0;
    std::vector<Event> padEvents;
};

PlatformContext& PlatformContext::instance() {
    static PlatformContext context;
    return context;
}

PlatformContext::PlatformContext() : impl_(std::make_shared<Impl>()) {}

namespace {

// Hands a command to the message thread through SDL's event queue, which takes pushes from any
// thread. The result of the command does not come back to the caller.
void postCommand(uint32_t type, Command command, void* data1, void* data2) {
    // The type is 0 until run has registered it, and uint32_t(-1) is SDL's answer when it has no
    // event types left.
    if (type == 0 || type == uint32_t(-1)) {
        return;
    }
    SDL_Event event{};
    event.type = type;
    event.user.code = int32_t(command);
    event.user.data1 = data1;
    event.user.data2 = data2;
    // The event was not queued, so no handler will delete the string; it is still owned here.
    if (SDL_PushEvent(&event) < 0 && command == Command::SetTitle) {
        delete static_cast<std::string*>(data1);
    }
}

}  // namespace

void PlatformContext::setWindowTitle(uint16_t window, const std::string& title) {
    if (window != kMainWindow) return;
    // The command runs later, when the caller's string may be gone, so it carries a copy of its
    // own.
    postCommand(impl_->userEvent, Command::SetTitle, new std::string(title), nullptr);
}

void PlatformContext::setWindowSize(uint16_t window, uint32_t width, uint32_t height) {
    if (window != kMainWindow) return;
    // Width in the low 16 bits, height above it, each cut to 16 bits: 1280 × 720 becomes
    // 0x02D00500. The SetSize handler unpacks the same layout.
    const uintptr_t packed = (uintptr_t(height & 0xFFFF) << 16) | (width & 0xFFFF);
    postCommand(impl_->userEvent, Command::SetSize, reinterpret_cast<void*>(packed), nullptr);
}

void PlatformContext::setWindowFullscreen(uint16_t window, bool fullscreen) {
    if (window != kMainWindow) return;
    // False travels as a null pointer and true as a non-null one, which is all the handler tests.
    postCommand(impl_->userEvent, Command::SetFullscreen, reinterpret_cast<void*>(uintptr_t(fullscreen)), nullptr);
}

void PlatformContext::setMouseCursorVisible(uint16_t window, bool visible) {
    if (window != kMainWindow) return;
    postCommand(impl_->userEvent, Command::SetCursorVisible, reinterpret_cast<void*>(uintptr_t(visible)), nullptr);
}

// A failed context creation does not stop run; it shows here, as false.
bool PlatformContext::makeContextCurrent() {
    return impl_->window != nullptr && impl_->context != nullptr &&
           SDL_GL_MakeCurrent(impl_->window, impl_->context) == 0;
}

void PlatformContext::windowDrawableSize(uint32_t& width, uint32_t& height) const {
    // Both dimensions sit in one atomic, so a reader cannot pair an old width with a new height.
    // The stored ones are at least 1, which leaves 0 to mean that nothing has been recorded yet.
    const uint32_t size = impl_->drawableSize.load(std::memory_order_acquire);
    if (size == 0) return;
    width = size >> 16;
    height = size & 0xFFFF;
}

void PlatformContext::swapBuffers() {
    if (impl_->window != nullptr) {
        SDL_GL_SwapWindow(impl_->window);
    }
}

// On success the video subsystem stays initialised for run to build on. On failure `reason` is
// filled in and no connection is left open.
bool PlatformContext::openDisplay(std::string& reason) {
    leaveSignalsToTheGame();
    // Without either variable no window system is named: the video drivers would only try in vain (and
    // say so on standard error) before falling back to an invisible one.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("SDL_VIDEODRIVER") == nullptr) {
        reason = "DISPLAY and WAYLAND_DISPLAY are unset";
        return false;
    }
    preferX11WhereOnlyItIsNamed();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        reason = SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    for (const char* invisible : kInvisibleVideoDrivers) {
        // SDL counts these drivers as a success, so the name has to be checked. The same check
        // refuses a player's own SDL_VIDEODRIVER if it names one of them.
        if (driver != nullptr && std::strcmp(driver, invisible) == 0) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            reason = std::string("the window system named by DISPLAY or WAYLAND_DISPLAY did not answer");
            return false;
        }
    }
    return true;
}

void PlatformContext::setStartFullscreen(bool fullscreen) { impl_->startFullscreen = fullscreen; }

// Blocks the calling thread until the game ends. The order is hints, SDL, window and context,
// application thread, message loop, join, then teardown. Throws if SDL or the window cannot be set
// up, which is before the application thread starts.
int PlatformContext::run(int argc, char** argv, const ApplicationMain& applicationMain) {
    Impl& s = *impl_;
    setUpProcessHeap();
    keepGraphicsDriverLoaded();
    // Repeated from openDisplay, which the caller may have skipped; hints like this must be set
    // before SDL initialises.
    leaveSignalsToTheGame();
    preferX11WhereOnlyItIsNamed();
    // SDL would otherwise ask an X11 window manager to switch compositing off for the window.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // If the game controller part is what fails, the second attempt with video alone lets the game
    // run without pads.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0 && SDL_Init(SDL_INIT_VIDEO) != 0) {
        throw std::runtime_error(std::string("Failed to initialise the window system: ") + SDL_GetError());
    }
    // Must come before the application thread starts, as its window commands are dropped without a
    // registered type.
    s.userEvent = SDL_RegisterEvents(1);
    catchEndSignals();

    // SDL reads these when it creates the window and the context, so they must be set before both.
    // They ask for an OpenGL 4.5 core context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    const uint32_t windowFlags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN |
                                 (s.startFullscreen ? uint32_t(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u);
    s.window = SDL_CreateWindow("orvel", 0, 0, s.width, s.height, windowFlags);
    if (s.window == nullptr) {
        // Copied before SDL_Quit, which may discard SDL's error text.
        const std::string error = SDL_GetError();
        SDL_Quit();
        throw std::runtime_error("Failed to create the window: " + error);
    }
    s.context = SDL_GL_CreateContext(s.window);
    if (s.context != nullptr) {
        // Turns off waiting for the vertical blank. It applies to the current context, so it comes
        // before the context is released below.
        SDL_GL_SetSwapInterval(0);
        // The application thread makes it current for itself.
        SDL_GL_MakeCurrent(s.window, nullptr);
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(s.window, &top, &left, &bottom, &right) == 0) {
        s.frameWidth = left + right;
        s.frameHeight = top + bottom;
    }

    // Written by the application thread and read only after the join, so it needs no lock.
    int result = 0;
    // Captures run's locals by reference, which holds because run joins the thread before it
    // returns. An exception that left this function would terminate the process, so each one is
    // turned into an exit code.
    std::thread application([&] {
        try {
            result = applicationMain(argc, argv);
        } catch (const std::exception& error) {
            // A start-up failure: its message, and a failed exit.
            log(LogLevel::Error, error.what());
            result = kApplicationFailed;
        } catch (...) {
            log(LogLevel::Error, "The application ended with an unknown error");
            result = kApplicationFailed;
        }
        // The context must not stay current on a thread that has ended: the message thread deletes it.
        SDL_GL_MakeCurrent(s.window, nullptr);
        // Wakes the message loop and ends it when the application returns by itself, with no
        // window closed.
        postCommand(s.userEvent, Command::ApplicationEnded, nullptr, nullptr);
    });
    s.initialized = true;
    // The size the window came up with, which a full-screen request may or may not have changed.
    const DrawableSize startSize = realDrawableSize(s.window);
    // Without a usable answer the size passed to SDL_CreateWindow stands.
    if (startSize.width > 0 && startSize.height > 0) {
        s.width = startSize.width;
        s.height = startSize.height;
    }
    // Pushed by the message thread, which is the queue's only producer; the application thread
    // never pushes.
    queue_.push(Event::sizeEvent(kMainWindow, uint32_t(s.width), uint32_t(s.height)));
    // Focus and pointer as the window starts with them; the window events report each change after.
    const uint32_t startFlags = SDL_GetWindowFlags(s.window);
    s.focused = (startFlags & SDL_WINDOW_INPUT_FOCUS) != 0;
    s.pointerInside = (startFlags & SDL_WINDOW_MOUSE_FOCUS) != 0;
    queue_.push(Event::focusEvent(kMainWindow, s.focused, s.pointerInside));

    bool applicationEnded = false;
    // Packs the width in the upper half, the reverse of setWindowSize: 1280 × 720 becomes
    // 0x050002D0. The lower clamp keeps the value from being 0, which windowDrawableSize reads as
    // not yet known; the upper one keeps the height from spilling into the width. The release
    // store pairs with the acquire load there.
    auto recordDrawableSize = [&s] {
        const DrawableSize size = realDrawableSize(s.window);
        s.drawableSize.store(
            uint32_t(std::clamp(size.width, 1, 0xFFFF)) << 16 | uint32_t(std::clamp(size.height, 1, 0xFFFF)),
            std::memory_order_release);
    };
    recordDrawableSize();
    auto handle = [&](const SDL_Event& e) {
        // Done before the size event is queued, so an application that has popped that event finds
        // this size or a newer one.
        if (e.type == SDL_WINDOWEVENT) recordDrawableSize();
        // The type is assigned at run time and cannot be a case label, so commands are sorted out
        // ahead of the switch.
        if (e.type == s.userEvent) {
            switch (Command(e.user.code)) {
                case Command::SetTitle: {
                    auto* title = static_cast<std::string*>(e.user.data1);
                    SDL_SetWindowTitle(s.window, title->c_str());
                    // The handler owns the string from here; SDL has taken its own copy of the
                    // text.
                    delete title;
                    break;
                }
                case Command::SetSize: {
                    const auto packed = reinterpret_cast<uintptr_t>(e.user.data1);
                    s.width = int32_t(packed & 0xFFFF);
                    s.height = int32_t((packed >> 16) & 0xFFFF);
                    // The size asked for also sets the ratio for later resizes: 1000 × 500 makes
                    // it 2. A height of 0 gives 1 instead of a division by zero.
                    s.aspectRatio = s.height != 0 ? float(s.width) / float(s.height) : 1.0f;
                    // Leaves the maximised or minimised state first, so that the size applies to a
                    // normal window.
                    SDL_RestoreWindow(s.window);
                    SDL_SetWindowSize(s.window, s.width, s.height);
                    break;
                }
                case Command::SetFullscreen:
                    SDL_SetWindowFullscreen(s.window,
                                            e.user.data1 != nullptr ? uint32_t(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u);
                    break;
                case Command::SetCursorVisible:
                    if (e.user.data1 != nullptr) {
                        s.windowFlags |= kFlagShowCursor;
                    } else {
                        s.windowFlags &= ~kFlagShowCursor;
                    }
                    SDL_ShowCursor((s.windowFlags & kFlagShowCursor) ? SDL_ENABLE : SDL_DISABLE);
                    break;
                case Command::ApplicationEnded:
                    applicationEnded = true;
                    // The exit may already have been queued by a close or a quit event handled
                    // earlier.
                    if (!s.exit) {
                        s.exit = true;
                        queue_.push(Event::exit());
                    }
                    break;
            }
            return;
        }
        switch (e.type) {
            case SDL_QUIT:
                if (!s.exit) {
                    s.exit = true;
                    queue_.push(Event::exit());
                }
                break;
            case SDL_WINDOWEVENT:
                // Closing the last window makes SDL send both this and SDL_QUIT; whichever is
                // handled first queues the exit.
                if (e.window.event == SDL_WINDOWEVENT_CLOSE && !s.exit) {
                    s.exit = true;
                    queue_.push(Event::exit());
                } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    // The size the window has, not the one SDL asked for (they differ in full screen
                    // where nothing resizes the window).
                    const DrawableSize size = realDrawableSize(s.window);
                    // Falls back to the size in SDL's event when the window's own cannot be read.
                    const int32_t w = size.width > 0 ? size.width : e.window.data1;
                    const int32_t h = size.height > 0 ? size.height : e.window.data2;
                    if (s.windowFlags & kFlagKeepAspectRatio) {
                        // The user resized the window: ask for the aspect ratio, following the edge that
                        // moved. Until (unless) the window gets that size, everything follows the size it has.
                        const bool managed =
                            (SDL_GetWindowFlags(s.window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) != 0;
                        // Must run before s.width takes the new value: afterwards the widths would
                        // always match and each resize would look like a move of the bottom edge.
                        const AspectRatioRule::Request request =
                            s.sizing.onReported(w, h, s.width, s.aspectRatio, s.frameWidth, s.frameHeight, managed);
                        if (request.resize) {
                            // If granted, the new size arrives as another SIZE_CHANGED event and
                            // passes through here again, so nothing is stored for it now.
                            SDL_SetWindowSize(s.window, request.width, request.height);
                        }
                    }
                    s.width = w;
                    s.height = h;
                    queue_.push(Event::sizeEvent(kMainWindow, uint32_t(w), uint32_t(h)));
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                           e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_ENTER ||
                           e.window.event == SDL_WINDOWEVENT_LEAVE) {
                    // Each SDL event changes one of the two values, but the queued record carries
                    // both, so the other is sent as last known.
                    if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                        e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                        s.focused = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                    } else {
                        s.pointerInside = e.window.event == SDL_WINDOWEVENT_ENTER;
                    }
                    queue_.push(Event::focusEvent(kMainWindow, s.focused, s.pointerInside));
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const Key key = keyFromSdl(e.key.keysym.sym);
                const uint8_t modifiers = modifiersFromSdl(e.key.keysym.mod);
                const bool down = e.type == SDL_KEYDOWN;
                // Auto-repeat arrives as further SDL_KEYDOWN events and is queued as further
                // presses.
                pushKeyEvents(queue_, kMainWindow, key, modifiers, down);
                break;
            }
            case SDL_TEXTINPUT: {
                const auto* text = reinterpret_cast<const uint8_t*>(e.text.text);
                // Splits the text into one event per UTF-8 character. The first byte gives the
                // length: 0xC3 0xA9 starts with the bits 110, so both bytes go into one event. A
                // byte that fits none of the patterns is sent alone.
                for (size_t i = 0; text[i] != 0;) {
                    uint8_t length = 1;
                    if ((text[i] & 0xE0) == 0xC0)
                        length = 2;
                    else if ((text[i] & 0xF0) == 0xE0)
                        length = 3;
                    else if ((text[i] & 0xF8) == 0xF0)
                        length = 4;
                    // Stops at the terminator, so a sequence cut short is not read past its end.
                    // At least one byte is taken, as text[i] is not 0, so the outer loop moves on.
                    uint8_t n = 0;
                    while (n < length && text[i + n] != 0) ++n;
                    queue_.push(Event::charEvent(kMainWindow, text + i, n));
                    i += n;
                }
                break;
            }
            case SDL_MOUSEMOTION:
                // The last argument marks a move, for which the pump updates the position and
                // leaves the buttons alone.
                queue_.push(Event::mouseEvent(kMainWindow, e.motion.x, e.motion.y, s.mouseWheel, MouseButton::None,
                                              false, true));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const bool down = e.type == SDL_MOUSEBUTTONDOWN;
                // With the mouse captured, a release outside the window is still reported, so a
                // drag that leaves it does not end with the button stuck down.
                SDL_CaptureMouse(down ? SDL_TRUE : SDL_FALSE);
                queue_.push(Event::mouseEvent(kMainWindow, e.button.x, e.button.y, s.mouseWheel,
                                              translateButton(e.button.button), down, false));
                break;
            }
            case SDL_MOUSEWHEEL: {
                s.mouseWheel += wheelNotches(e.wheel.preciseY);
                // Sent as a move: only the position and wheel total are to change, not the
                // buttons.
                queue_.push(Event::mouseEvent(kMainWindow, e.wheel.mouseX, e.wheel.mouseY, s.mouseWheel,
                                              MouseButton::None, false, true));
                break;
            }
            case SDL_CONTROLLERDEVICEADDED:
                // Takes the first free slot; with all of them in use the pad is ignored. If
                // opening fails, the slot stays null and free.
                for (auto& pad : s.pads) {
                    if (pad == nullptr) {
                        pad = SDL_GameControllerOpen(e.cdevice.which);
                        break;
                    }
                }
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                for (auto& pad : s.pads) {
                    if (pad != nullptr &&
                        SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == e.cdevice.which) {
                        SDL_GameControllerClose(pad);
                        // The next poll finds the slot empty and has the tracker report the
                        // disconnection.
                        pad = nullptr;
                    }
                }
                break;
            default: break;
        }
    };

    // Reads the pads at most 60 times a second, however often the loop turns, and queues what
    // changed since the last poll.
    auto pollPads = [&] {
        const int64_t now = hpCounter();
        if (now < s.nextPadPoll) {
            return;
        }
        // Counted from now and not from the missed deadline, so a delay is not followed by a burst
        // of polls.
        s.nextPadPoll = now + hpFrequency() / 60;
        for (uint16_t i = 0; i < GamepadTracker::kMaxPads; ++i) {
            SDL_GameController* pad = s.pads[i];
            if (pad == nullptr || !SDL_GameControllerGetAttached(pad)) {
                s.padTracker.update(i, nullptr, s.padEvents);
                continue;
            }
            GamepadState state;
            state.buttons = controllerButtons(pad);
            state.leftX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
            state.leftY = flipY(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
            state.rightX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
            state.rightY = flipY(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY));
            state.leftTrigger = trigger(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
            state.rightTrigger = trigger(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
            GamepadState& last = s.padStates[i];
            state.packet = last.packet;
            // Compares everything behind the packet number, which comes first in the struct. Its
            // fields leave no padding, so the bytes differ only when a value does; a new field
            // must not change that.
            if (std::memcmp(&state.buttons, &last.buttons, sizeof(GamepadState) - offsetof(GamepadState, buttons)) !=
                0) {
                // GamepadTracker skips a state whose number it has seen, so a pad at rest costs no
                // further work.
                state.packet = last.packet + 1;
            }
            last = state;
            s.padTracker.update(i, &state, s.padEvents);
        }
        for (const Event& event : s.padEvents) {
            queue_.push(event);
        }
        s.padEvents.clear();
    };

    while (!s.exit) {
        // Checked once a turn. The 16 ms limit on the wait below bounds the delay and also keeps
        // the pads polled while no window event arrives.
        if (endSignalled.load(std::memory_order_relaxed)) {
            s.exit = true;
            queue_.push(Event::exit());
            break;
        }
        pollPads();
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 16)) {
            handle(e);
            // Empties SDL's queue before the next turn, so that a burst of events does not pay for
            // a pad check each.
            while (SDL_PollEvent(&e)) {
                handle(e);
            }
        }
    }
    // Waits for the application to act on the exit event and return. Until then it may still use
    // the window and the context, so nothing is torn down earlier.
    application.join();
    // Free what the last commands carried.
    SDL_Event e;
    // Commands posted after the loop ended are not carried out. With the application thread gone,
    // it can add no more while these are drained.
    while (SDL_PollEvent(&e)) {
        if (e.type == s.userEvent && Command(e.user.code) == Command::SetTitle) {
            delete static_cast<std::string*>(e.user.data1);
        }
    }
    (void)applicationEnded;
    for (auto& pad : s.pads) {
        if (pad != nullptr) {
            SDL_GameControllerClose(pad);
            pad = nullptr;
        }
    }
    // The context goes before its window, and both before SDL_Quit.
    if (s.context != nullptr) {
        SDL_GL_DeleteContext(s.context);
        s.context = nullptr;
    }
    SDL_DestroyWindow(s.window);
    // Cleared so that makeContextCurrent and swapBuffers do nothing if called after run.
    s.window = nullptr;
    SDL_Quit();
    return result;
}

}  // namespace orvel
