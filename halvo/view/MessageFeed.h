#pragma once

// The HUD's short feed of messages: what the mission printed, a soldier of the player's lost, a save or
// load that failed. The newest kFeedLines of the last kFeedSeconds of the game's clock show, oldest
// first. Application thread only.

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace halvo {

inline constexpr size_t kFeedLines = 4;
inline constexpr float kFeedSeconds = 12.0f;
inline constexpr const char* kSoldierLostMessage = "Soldier lost";

class MessageFeed {
public:
    // Adds `text` at `now` (the game's clock, in seconds); empty text adds nothing.
    void add(std::string text, float now);
    // The lines shown at `now`, oldest first.
    std::vector<std::string> linesAt(float now) const;
    void clear() { entries_.clear(); }

private:
    struct Entry {
        std::string text;
        float at = 0.0f;
    };
    std::deque<Entry> entries_;
};

}  // namespace halvo
