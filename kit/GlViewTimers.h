#pragma once

// The GPU time of each view, from OpenGL timer queries. A frame's queries are read a few frames later
// and only once their results are ready, so measuring never makes the CPU wait for the GPU; a frame
// whose query slot is still busy goes unmeasured.
//
// Threading: the thread of the GL context only (the backend's).

#include <epoxy/gl.h>

#include <array>
#include <cstdint>

#include "kit/kit.h"

namespace kit::detail {

class GlViewTimers {
public:
    void create();
    void destroy();

    // Starts a frame: takes the results of the frame that last used this frame's slot, when ready. Times
    // the frame's views only when `wanted`: the queries cost the frame up to a tenth of its time, so they
    // run only while someone looks at them; an unwanted frame forgets what was measured.
    void beginFrame(bool wanted);
    // Brackets one view's work; views never overlap.
    void beginView(ViewId id);
    void endView();

    // The latest measured frame: nanoseconds per view, and which views it measured (bit per view).
    const std::array<int64_t, kMaxViews>& times() const { return times_; }
    uint32_t measured() const { return measured_; }

private:
    // Frames whose queries may be in flight at once: the results of a frame are read this many frames on.
    static constexpr size_t kSlots = 4;

    struct Slot {
        std::array<GLuint, kMaxViews> queries{};
        uint32_t issued = 0;  // views whose query ran in this slot and has not been read
    };

    std::array<Slot, kSlots> slots_{};
    size_t current_ = 0;
    bool measuring_ = false;  // this frame's slot is free, so its views are timed
    ViewId open_ = kMaxViews;
    bool created_ = false;
    std::array<int64_t, kMaxViews> times_{};
    uint32_t measured_ = 0;
};

}  // namespace kit::detail
