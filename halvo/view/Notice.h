#pragma once

// One line for the player across the top of the screen: what the game did or could not do when asked (a
// save made, or one that failed and why), shown for kNoticeSeconds of the game's clock; a newer notice
// replaces the one shown. Drawn on a dark band over everything, the developer window too, so that it is read wherever
// it falls. Application thread only.

#include <cstdint>
#include <string>
#include <string_view>

namespace halvo {

inline constexpr float kNoticeSeconds = 6.0f;
inline constexpr float kNoticeTextSize = 28.0f;
// From the window's top edge to the line's, in pixels.
inline constexpr float kNoticeTop = 48.0f;
// Around the text, in pixels.
inline constexpr float kNoticeBandMargin = 8.0f;
inline constexpr uint32_t kNoticeFailureColour = 0xFF8080FF;  // ABGR: a light red
inline constexpr uint32_t kNoticeDoneColour = 0xFF90FF90;     // ABGR: a light green
inline constexpr uint32_t kNoticePrintColour = 0xFFFFFFFF;    // ABGR: white
inline constexpr uint32_t kNoticeBandColour = 0xC0000000;
// The latest script error's line, below the notice's: it stays until the next reload.
inline constexpr float kScriptErrorTop = kNoticeTop + kNoticeTextSize + 3.0f * kNoticeBandMargin;

// Whether the notice says that something failed, that it was done, or what a script printed: they are
// told apart by colour.
enum class NoticeKind : uint8_t { Failure, Done, Printed };

// One line of `text` in `colour`, centred on a dark band `top` pixels below the window's top edge.
void drawNoticeLine(std::string_view text, uint32_t colour, float top, float width);

class Notice {
public:
    // Shows `text` from `now` on (the game's clock, in seconds).
    void show(std::string text, float now, NoticeKind kind = NoticeKind::Failure);
    NoticeKind kind() const { return kind_; }
    // What is shown at `now`: empty before anything was shown and once kNoticeSeconds have passed.
    std::string_view textAt(float now) const;
    // Between the UI frame's start and its render; nothing when no text is shown.
    void draw(float now, float width) const;

private:
    std::string text_;
    float shownAt_ = 0.0f;
    NoticeKind kind_ = NoticeKind::Failure;
};

}  // namespace halvo
