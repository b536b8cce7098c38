#pragma once

// Watching a replay in a window: the replay plays at the game's speeds (P pauses, - and + step
// through them, or the buttons of the "Replay" window: pause, 1x, 2x, 4x, 8x), or as fast as the
// machine goes; the window's timeline is clicked or dragged to any tick, which the replay seeks to
// when the button is let go (ReplayPlayer.h); the camera flies freely and units can be selected, but
// no command can be given. The window shows the tick, the game time and the speed, and says when the
// replay has ended, was cut short or diverged.
//
// Threading: application thread only, like the game.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace halvo {

class GameContext;
class ReplayPlayer;

class ReplayWatch {
public:
    // Ticks run back to back in a frame as fast as possible, for about this long.
    static constexpr std::chrono::milliseconds kFastestFrameBudget{25};

    ReplayWatch(GameContext& game, std::unique_ptr<ReplayPlayer> player);
    ~ReplayWatch();
    ReplayWatch(const ReplayWatch&) = delete;
    ReplayWatch& operator=(const ReplayWatch&) = delete;

    // Once a frame before the game's own: a seek asked for, and the ticks "as fast as possible" runs.
    void beforeFrame();

    ReplayPlayer& player() { return *player_; }
    bool fastest() const { return fastest_; }
    void setFastest(bool fastest) { fastest_ = fastest; }
    // Asks for the replay to go to `ticksRun` at the next frame.
    void seekTo(uint64_t ticksRun) { seek_ = ticksRun; }
    // "Tick 1234 of 5400 · 0:41.1 · 2x": what the window's first line says.
    std::string statusText() const;

private:
    void window();

    GameContext& game_;
    std::unique_ptr<ReplayPlayer> player_;
    bool fastest_ = false;
    std::optional<uint64_t> seek_;
    // The timeline's tick while it is dragged.
    uint64_t timeline_ = 0;
    std::string failure_;
};

}  // namespace halvo
