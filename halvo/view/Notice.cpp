/*
 * Keeps one message with the time it was shown, and works out at each draw whether it is still
 * due, so no step has to clear it. The line's drawing is a free function, usable for text that
 * isn't a notice's.
 */
#include "halvo/view/Notice.h"

#include <imgui.h>

namespace halvo {

void Notice::show(std::string text, float now, NoticeKind kind) {
    text_ = std::move(text);
    shownAt_ = now;
    kind_ = kind;
}

std::string_view Notice::textAt(float now) const {
    // Shown at 10 s, the text is returned until just before 16 s. The view points into text_, so
    // the next show() invalidates it.
    if (text_.empty() || now - shownAt_ >= kNoticeSeconds) return {};
    return text_;
}

void Notice::draw(float now, float width) const {
    const std::string_view text = textAt(now);
    if (text.empty()) return;
    const uint32_t colour = kind_ == NoticeKind::Done      ? kNoticeDoneColour
                            : kind_ == NoticeKind::Printed ? kNoticePrintColour
                                                           : kNoticeFailureColour;
    drawNoticeLine(text, colour, kNoticeTop, width);
}

void drawNoticeLine(std::string_view text, uint32_t colour, float top, float width) {
    if (text.empty()) return;
    ImFont* font = ImGui::GetFont();
    const char* begin = text.data();
    const char* end = begin + text.size();
    const ImVec2 size = font->CalcTextSizeA(kNoticeTextSize, width, 0.0f, begin, end);
    // A text 300 wide in a window of 800 starts at 250.
    const ImVec2 at((width - size.x) * 0.5f, top);
    ImDrawList* list = ImGui::GetForegroundDrawList();
    // ImGui packs colours as ABGR too.
    list->AddRectFilled(ImVec2(at.x - kNoticeBandMargin, at.y - kNoticeBandMargin),
                        ImVec2(at.x + size.x + kNoticeBandMargin, at.y + size.y + kNoticeBandMargin),
                        ImU32(kNoticeBandColour));
    list->AddText(font, kNoticeTextSize, at, ImU32(colour), begin, end);
}

}  // namespace halvo
