// The OpenGL backend: the statistics overlay.

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "kit/DebugFont.h"
#include "kit/GlBackend.h"

namespace kit::detail {

// Appends a rectangle given in window pixels, counted from the top left, as two triangles in
// normalised device coordinates. y is flipped because GL's axis points up: in a window 1280 pixels
// wide, x 640 becomes 0, and y 0 becomes 1, the top edge.
void GlBackend::quad(std::vector<OverlayVertex>& out, float x0, float y0, float x1, float y1, uint32_t abgr) const {
    auto ndc = [this](float x, float y) {
        return std::pair<float, float>{x / float(windowWidth_) * 2.0f - 1.0f, 1.0f - y / float(windowHeight_) * 2.0f};
    };
    const auto [ax, ay] = ndc(x0, y0);
    const auto [bx, by] = ndc(x1, y1);
    out.push_back({ax, ay, abgr});
    out.push_back({bx, ay, abgr});
    out.push_back({ax, by, abgr});
    out.push_back({bx, ay, abgr});
    out.push_back({bx, by, abgr});
    out.push_back({ax, by, abgr});
}

namespace {

// The overlay's text: 5 × 7 glyphs in cells of 6 × 9, each glyph pixel kScale window pixels. It sits at
// the window's top right corner, clear of the developer window at the top left.
constexpr float kScale = 2.0f;
constexpr int kCellWidth = 6, kCellHeight = 9, kGlyphWidth = 5, kGlyphHeight = 7;
constexpr float kMargin = 8.0f, kPadding = 4.0f;
// Alpha is in the top byte and red in the lowest: black at alpha 192 of 255, and opaque text with
// red 255, green 255 and blue 64.
constexpr uint32_t kBackgroundAbgr = 0xC0000000u, kTextAbgr = 0xFF40FFFFu;
// Room for 31 characters and the terminating zero; snprintf cuts whatever is longer.
constexpr size_t kLineSize = 32;
constexpr double kNanosecondsPerMillisecond = 1e6;

using OverlayLine = std::array<char, kLineSize>;

// The lines: the frame's CPU time, draws and views, the GPU time of the measured views and then each of
// them by name (or number).
std::vector<OverlayLine> overlayLines(const Stats& stats) {
    std::vector<OverlayLine> lines;
    // One buffer is reused for every line. add pushes a copy, and characters left over from a
    // longer line sit behind the new terminator, where no reader looks.
    OverlayLine line{};
    auto add = [&lines, &line] {
        // The cast keeps toupper defined for bytes above 127, which a signed char would pass as
        // negative numbers.
        for (char& c : line) c = char(std::toupper(static_cast<unsigned char>(c)));
        lines.push_back(line);
    };
    std::snprintf(line.data(), line.size(), "FRAME %.2f MS", double(stats.cpuTimeFrame) / kNanosecondsPerMillisecond);
    add();
    std::snprintf(line.data(), line.size(), "DRAWS %u", stats.numDraw);
    add();
    std::snprintf(line.data(), line.size(), "VIEWS %u", stats.numViewsDrawn);
    add();
    int64_t gpuTotal = 0;
    for (ViewId id = 0; id < kMaxViews; ++id) {
        // One bit per view in a 32-bit mask, so kMaxViews must not exceed 32.
        if (stats.gpuTimedViews & (1u << id)) gpuTotal += stats.gpuTimeView[id];
    }
    if (stats.gpuTimedViews == 0) {
        std::snprintf(line.data(), line.size(), "GPU -");
        add();
        return lines;
    }
    std::snprintf(line.data(), line.size(), "GPU %.2f MS", double(gpuTotal) / kNanosecondsPerMillisecond);
    add();
    for (ViewId id = 0; id < kMaxViews; ++id) {
        if (!(stats.gpuTimedViews & (1u << id))) continue;
        const double milliseconds = double(stats.gpuTimeView[id]) / kNanosecondsPerMillisecond;
        if (stats.viewName[id][0] != '\0') {
            // The name is padded or cut to 10 columns, the width "VIEW %-5u" takes as well, so the
            // times line up.
            std::snprintf(line.data(), line.size(), "%-10.10s %6.2f MS", stats.viewName[id], milliseconds);
            add();
        } else {
            std::snprintf(line.data(), line.size(), "VIEW %-5u %6.2f MS", unsigned(id), milliseconds);
            add();
        }
    }
    return lines;
}

}  // namespace

// Builds the whole overlay on the CPU, background and text, and issues a single draw into the
// window's frame buffer. It has to run after the frame's image has reached the window and before
// the swap, as present does. `text` must be zero-terminated and may be empty.
void GlBackend::drawOverlay(const Stats& stats, const char* text) {
    if (overlayProgram_.id == 0) return;
    std::vector<OverlayLine> lines = overlayLines(stats);
    // The application's text, a line per line break.
    for (const char* at = text; *at != '\0';) {
        const char* end = std::strchr(at, '\n');
        const size_t length = end != nullptr ? size_t(end - at) : std::strlen(at);
        OverlayLine line{};
        std::snprintf(line.data(), line.size(), "%.*s", int(length), at);
        for (char& c : line) c = char(std::toupper(static_cast<unsigned char>(c)));
        lines.push_back(line);
        // Moves on by the full length even when the line was cut, so the excess is dropped, not
        // wrapped. The break is skipped but never the terminator: "A\nB" gives two lines, "A\n"
        // one.
        at += length + (end != nullptr ? 1 : 0);
    }
    size_t columns = 0;
    for (const OverlayLine& line : lines) columns = std::max(columns, std::strlen(line.data()));
    const float width = float(columns) * kCellWidth * kScale;
    const float height = float(lines.size()) * kCellHeight * kScale;
    // 20 columns are 20 × 6 × 2 = 240 pixels wide, so in a 1280-pixel window the text starts at
    // 1280 − 8 − 240 = 1032. Text wider than the window starts at the margin and runs off the
    // right edge.
    const float left = std::max(kMargin, float(windowWidth_) - kMargin - width);
    const float top = kMargin;
    std::vector<OverlayVertex> vertices;
    // The background goes in first so that the text blends over it.
    quad(vertices, left - kPadding, top - kPadding, left + width + kPadding, top + height + kPadding / 2,
         kBackgroundAbgr);
    for (size_t line = 0; line < lines.size(); ++line) {
        for (size_t i = 0; lines[line][i] != '\0'; ++i) {
            const uint8_t* rows = glyphRows(lines[line][i]);
            // A character without a glyph still takes up its cell, as the column comes from i.
            if (rows == nullptr) continue;
            for (int ry = 0; ry < kGlyphHeight; ++ry) {
                for (int rx = 0; rx < kGlyphWidth; ++rx) {
                    // Bit 4 is the leftmost pixel: rx 0 tests 0x10 and rx 4 tests 0x01.
                    if (!(rows[ry] & (0x10 >> rx))) continue;
                    const float x = left + float(int(i) * kCellWidth + rx) * kScale;
                    const float y = top + float(int(line) * kCellHeight + ry) * kScale;
                    quad(vertices, x, y, x + kScale, y + kScale, kTextAbgr);
                }
            }
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth_, windowHeight_);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that it adds up as coverage, a + d × (1 − a), instead of being
    // multiplied by itself.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
    stateValid_ = false;
    glNamedBufferData(overlayVb_, GLsizeiptr(vertices.size() * sizeof(OverlayVertex)), vertices.data(), GL_STREAM_DRAW);
    glUseProgram(overlayProgram_.id);
    // Arrays left enabled by earlier draws would still be fetched by this one, so they go before
    // the overlay's own are set.
    disableAttributes();
    glBindBuffer(GL_ARRAY_BUFFER, overlayVb_);
    for (const ProgramInput& in : overlayProgram_.inputs) {
        if (in.attrib == int8_t(Attrib::Position)) {
            glVertexAttribPointer(GLuint(in.location), 2, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex), nullptr);
        } else if (in.attrib == int8_t(Attrib::Color0)) {
            // The colour follows the two position floats, hence offset 8. Normalising maps byte
            // 255 to 1.0.
            glVertexAttribPointer(GLuint(in.location), 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(OverlayVertex),
                                  reinterpret_cast<const void*>(uintptr_t(8)));
        } else {
            continue;
        }
        glEnableVertexAttribArray(GLuint(in.location));
        // Recorded so that the next disableAttributes turns the array off again.
        enabledAttribs_ |= 1u << in.location;
    }
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
}

}  // namespace kit::detail
