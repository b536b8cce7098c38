#pragma once

// The platform layer: the window, its message thread, input and game pads (SDL2 underneath).
//
// Sections, in order:
//   Application state        AppState and the process-wide allocator and file objects
//   Frames and events        pumpEvents, key events, wheel notches
//   Window geometry          sizing edges, window rectangles, the aspect ratio rule
//   Game pads                pad state and the tracker of connected pads
//   The window and the message thread   PlatformContext

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orvel/core/Allocator.h"
#include "orvel/core/FileIO.h"
#include "orvel/core/GameServices.h"
#include "orvel/platform/Events.h"
#include "orvel/platform/Input.h"

namespace orvel {

// ---- Application state -------------------------------------------------------------------------

// Two samples per pixel (kit::kResetMsaaX2), unless the player asks otherwise.
constexpr uint32_t kDefaultMultisampleFlags = 0x10;

// The platform state the application thread shares with the engine.
struct AppState {
    Allocator* allocator = nullptr;
    std::unique_ptr<FileReader> fileReader;
    std::unique_ptr<FileWriter> fileWriter;
    std::unique_ptr<Keyboard> keyboard;
    std::unique_ptr<Mouse> mouse;
    uint32_t width = 1280;
    uint32_t height = 720;
    uint32_t resetFlags = 0;
    uint32_t debugFlags = 0;
    // The back buffer's anti-aliasing, as the rendering kit's reset bits (kit::kResetMsaa*).
    uint32_t multisampleFlags = kDefaultMultisampleFlags;
    // Whether the window has the keyboard focus and the pointer is over it, as the window system last
    // said; neither until it has said so.
    bool windowFocused = false;
    bool pointerInside = false;
};

AppState& appState();

// Process-wide accessors to the platform's allocator and file objects.
Allocator& platformAllocator();
FileReader* platformFileReader();
FileWriter* platformFileWriter();

// The allocator and file reader the game reaches without the application state: orvel/core/GameServices.h.

// ---- Frames and events -------------------------------------------------------------------------

// Drains the event queue into the keyboard, mouse, window size and focus of `state` at the top of a frame.
// Resets the renderer when the size or reset flags changed. Returns true when the exit event arrived.
bool pumpEvents(AppState& state, EventQueue& queue);
// The same on the platform's own queue.
bool pumpEvents(AppState& state);

// Queues the events of one key message. The release of Print screen comes with a press first,
// since some systems never report its press.
void pushKeyEvents(EventQueue& queue, uint16_t window, Key key, uint8_t modifiers, bool down);

// Whole notches of one wheel movement (high-resolution wheels report fractions: 120ths count).
int32_t wheelNotches(float notches);

// ---- Window geometry ---------------------------------------------------------------------------

enum class SizingEdge { Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

struct WindowRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Adjusts a proposed outer rectangle while the user drags `edge` so that the client area keeps
// `aspectRatio` and is at least 320 × 180.
WindowRect keepAspectRatio(WindowRect proposed, SizingEdge edge, int32_t frameWidth, int32_t frameHeight,
                           float aspectRatio);

// The aspect-ratio rule for the sizes the window system reports. The application always follows the
// size the window has; a size off the ratio gives a request for the adjusted size, which arrives as a
// later report if the window manager grants it. A maximised or full-screen window, or one whose window
// manager answered the request with the size it had (tiling, for example), is left as it is.
class AspectRatioRule {
public:
    struct Request {
        bool resize = false;
        int32_t width = 0, height = 0;  // client size to ask for
    };

    // `width` × `height`: the reported client size; `previousWidth`: the width reported before it (the
    // user moved the right edge when it differs, the bottom edge otherwise).
    Request onReported(int32_t width, int32_t height, int32_t previousWidth, float aspectRatio, int32_t frameWidth,
                       int32_t frameHeight, bool managed);

private:
    // The size last asked to be adjusted, until a report on the ratio (or a managed one) comes.
    int32_t adjustedFromWidth_ = -1, adjustedFromHeight_ = -1;
};

// ---- Game pads ---------------------------------------------------------------------------------

// A pad's state in the classic game-pad convention: button bits, sticks from −32768 to 32767 with
// +Y up, triggers from 0 to 255, and a packet number that changes whenever the state does.
struct GamepadState {
    uint32_t packet = 0;
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0;
    uint8_t rightTrigger = 0;
    int16_t leftX = 0, leftY = 0, rightX = 0, rightY = 0;
};

// Turns successive pad states into key, axis and connection events.
class GamepadTracker {
public:
    static constexpr int kMaxPads = 4;

    // `state` is null when pad `pad` is not connected.
    void update(uint16_t pad, const GamepadState* state, std::vector<Event>& out);

private:
    struct Pad {
        bool connected = false;
        uint32_t packet = 0;
        uint16_t buttons = 0;
        std::array<int32_t, 6> axes{};
    };
    std::array<Pad, kMaxPads> pads_{};
};

// ---- The window and the message thread ---------------------------------------------------------

// Owns the window and the message thread (the process's first thread). `run` creates the window and
// the GL context, starts the application thread and pumps window messages and game pads until the
// window is closed; it returns the application thread's result.
class PlatformContext {
public:
    using ApplicationMain = std::function<int(int argc, char** argv)>;

    static PlatformContext& instance();

    // Connects to the window system, before run (which then reuses the connection). Returns false, with
    // the reason, when no display can be opened: without one the window system would fall back to an
    // invisible off-screen window.
    bool openDisplay(std::string& reason);
    // Before run: the window covers the screen at the desktop's resolution.
    void setStartFullscreen(bool fullscreen);

    int run(int argc, char** argv, const ApplicationMain& applicationMain);

    EventQueue& eventQueue() { return queue_; }
    Allocator& allocator() { return defaultAllocator(); }

    // Window commands, callable from any thread; carried out on the message thread.
    void setWindowTitle(uint16_t window, const std::string& title);
    void setWindowSize(uint16_t window, uint32_t width, uint32_t height);
    // Covers the screen at the desktop's resolution, or goes back to the window's own size.
    void setWindowFullscreen(uint16_t window, bool fullscreen);
    void setMouseCursorVisible(uint16_t window, bool visible);

    // Called on the application thread: makes the GL context current there, and presents a frame.
    bool makeContextCurrent();
    void swapBuffers();
    // The size in pixels of the window's GL drawable, as last reported; leaves the arguments as they are
    // until the window exists. Callable from any thread.
    void windowDrawableSize(uint32_t& width, uint32_t& height) const;

private:
    PlatformContext();
    struct Impl;
    std::shared_ptr<Impl> impl_;
    EventQueue queue_;
};

}  // namespace orvel
