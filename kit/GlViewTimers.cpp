/*
 * Times views on the GPU with a ring of query slots. beginFrame moves to the next slot, takes the
 * results left there and decides whether this frame is timed. beginView and endView then bracket a
 * view's query and mark it in the slot's issued mask, which tells a later beginFrame what to read.
 */
#include "kit/GlViewTimers.h"

namespace kit::detail {

void GlViewTimers::create() {
    for (Slot& slot : slots_) {
        glCreateQueries(GL_TIME_ELAPSED, GLsizei(slot.queries.size()), slot.queries.data());
        slot.issued = 0;
    }
    created_ = true;
}

void GlViewTimers::destroy() {
    if (!created_) return;
    for (Slot& slot : slots_) glDeleteQueries(GLsizei(slot.queries.size()), slot.queries.data());
    created_ = false;
    measured_ = 0;
}

void GlViewTimers::beginFrame(bool wanted) {
    measuring_ = false;
    if (!created_) return;
    if (!wanted) {
        // A query begun again later starts afresh: the results left in the slots are never read.
        for (Slot& slot : slots_) slot.issued = 0;
        times_ = {};
        measured_ = 0;
        return;
    }
    current_ = (current_ + 1) % kSlots;
    Slot& slot = slots_[current_];
    if (slot.issued != 0) {
        for (ViewId id = 0; id < kMaxViews; ++id) {
            if (!(slot.issued & (1u << id))) continue;
            GLint ready = GL_FALSE;
            glGetQueryObjectiv(slot.queries[id], GL_QUERY_RESULT_AVAILABLE, &ready);
            // The issued bits stay, so the slot is tried again when the ring comes round, and
            // times_ keeps the older results.
            if (ready != GL_TRUE) return;  // still busy: this frame goes unmeasured
        }
        std::array<int64_t, kMaxViews> times{};
        for (ViewId id = 0; id < kMaxViews; ++id) {
            if (!(slot.issued & (1u << id))) continue;
            GLint64 nanoseconds = 0;
            glGetQueryObjecti64v(slot.queries[id], GL_QUERY_RESULT, &nanoseconds);
            times[id] = nanoseconds;
        }
        times_ = times;
        measured_ = slot.issued;
        slot.issued = 0;
    }
    measuring_ = true;
}

void GlViewTimers::beginView(ViewId id) {
    if (!measuring_ || id >= kMaxViews) return;
    glBeginQuery(GL_TIME_ELAPSED, slots_[current_].queries[id]);
    open_ = id;
}

void GlViewTimers::endView() {
    // kMaxViews means no query is open, so the endView of an untimed view does nothing.
    if (open_ >= kMaxViews) return;
    glEndQuery(GL_TIME_ELAPSED);
    slots_[current_].issued |= 1u << open_;
    open_ = kMaxViews;
}

}  // namespace kit::detail
