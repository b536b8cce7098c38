// The OpenGL backend's transient ring: a segment is written again only once the GPU is done with the
// frame that used it before, even when waiting for that frame's fence times out or fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "kit/GlObjects.h"
#include "kit/kit.h"
#include "support/GlKitTest.h"

namespace {

using kit::detail::TransientRing;

constexpr uint32_t kSegmentBytes = 64;
constexpr uint8_t kEarlierFrameByte = 0x11;
constexpr uint8_t kLaterFrameByte = 0x22;

class TransientRingGl : public testsupport::GlKitTest<16, 16> {
protected:
    // Strides by the ring's own segmentSize but compares just the first kSegmentBytes bytes, the
    // part this test uploads. It reads through the ring's mapping, so it sees what the CPU has
    // written so far.
    static bool segmentHolds(const TransientRing& ring, uint32_t segment, uint8_t value) {
        const uint8_t* bytes = ring.mapped + size_t(segment) * ring.segmentSize;
        for (uint32_t i = 0; i < kSegmentBytes; ++i) {
            if (bytes[i] != value) return false;
        }
        return true;
    }
};

struct WaitCase {
    const char* name;
    GLenum result;  // what the wait for the fence returns
    // True where the ring must fall back on fenceWait.finish, because the wait gave no proof that
    // the GPU is done.
    bool finishesTheQueue;
};

TEST_F(TransientRingGl, ASegmentIsReusedOnlyAfterTheGpuIsDoneWithIt) {
    const WaitCase cases[] = {
        {"signalled before the wait", GL_ALREADY_SIGNALED, false},
        {"signalled during the wait", GL_CONDITION_SATISFIED, false},
        {"the wait timed out", GL_TIMEOUT_EXPIRED, true},
        {"the wait failed", GL_WAIT_FAILED, true},
    };
    // Static, so the handler lambda below can reach it without a capture. It outlives each case
    // and is therefore cleared at the top of the loop.
    static std::vector<std::string> warnings;
    kit::setMessageHandler([](kit::MessageLevel level, const char* text) {
        if (level == kit::MessageLevel::Warning) warnings.emplace_back(text);
    });
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        TransientRing ring;
        ring.create(kSegmentBytes);
        ASSERT_NE(ring.mapped, nullptr);
        std::vector<std::string> steps;
        // Replaces the real fence wait, so the result comes from the case and not from the GPU's
        // timing.
        ring.fenceWait.wait = [&](GLsync, GLuint64) {
            steps.emplace_back("wait");
            return c.result;
        };
        ring.fenceWait.finish = [&] {
            // Looks at segment 0 at the very moment finish is called. Bytes still at 0x11 show
            // that the later upload has not overwritten them yet; a write made too early would
            // record the other text and fail the comparison below.
            steps.emplace_back(segmentHolds(ring, 0, kEarlierFrameByte) ? "finish before the segment is written"
                                                                        : "finish after the segment was written");
            glFinish();
        };
        std::array<uint8_t, kSegmentBytes> earlier, later;
        earlier.fill(kEarlierFrameByte);
        later.fill(kLaterFrameByte);

        // Frame 0 uses segment 0 and fences it; frame 3 comes back to segment 0.
        ring.upload(0, earlier.data(), kSegmentBytes);
        ring.fence(0);
        EXPECT_TRUE(steps.empty()) << "nothing to wait for in a fresh segment";
        // The frame number equals kSegments, so frame % kSegments is 0 again and this upload has
        // to get past the fence set for frame 0.
        ring.upload(TransientRing::kSegments, later.data(), kSegmentBytes);

        // The whole list is compared, so order and repeats count: a timeout must give exactly the
        // wait and then one finish, a signalled fence the wait alone.
        std::vector<std::string> expected = {"wait"};
        if (c.finishesTheQueue) expected.emplace_back("finish before the segment is written");
        EXPECT_EQ(steps, expected);
        EXPECT_TRUE(segmentHolds(ring, 0, kLaterFrameByte)) << "the later frame's bytes are in place";
        EXPECT_EQ(warnings.size(), c.finishesTheQueue ? 1u : 0u);
        ring.destroy();
    }
    // The handler would otherwise stay installed after this test.
    kit::setMessageHandler(nullptr);
}

TEST_F(TransientRingGl, AFrameLargerThanTheSegmentsGrowsThemUpToTheBudget) {
    // Four first segments leave room for one doubling and then a clamp: the size goes from 1 to 2
    // to 4 times kFirstSegmentBytes.
    constexpr uint32_t kBudget = TransientRing::kFirstSegmentBytes * 4;
    TransientRing ring;
    ring.create(kBudget);
    ASSERT_NE(ring.mapped, nullptr);
    EXPECT_EQ(ring.segmentSize, TransientRing::kFirstSegmentBytes) << "a ring starts with small segments";

    std::vector<uint8_t> small(kSegmentBytes, kEarlierFrameByte);
    ring.upload(0, small.data(), uint32_t(small.size()));
    ring.fence(0);
    const struct {
        uint32_t frame;
        uint32_t bytes;
        // The size expected after the frame's upload. One byte too many doubles it, and the small
        // frame 3 shows that segments do not shrink again.
        uint32_t segmentSize;
    } frames[] = {
        {1, TransientRing::kFirstSegmentBytes + 1, TransientRing::kFirstSegmentBytes * 2},
        {2, kBudget * 2, kBudget},  // past the budget: the segment holds the budget's worth
        {3, kSegmentBytes, kBudget},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.frame);
        std::vector<uint8_t> bytes(f.bytes);
        // The step of 7 runs through all 256 byte values before repeating, and adding the frame
        // number makes the same offset differ from frame to frame, so bytes left by another frame
        // do not pass for this one's.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + f.frame);
        ring.upload(f.frame, bytes.data(), f.bytes);
        EXPECT_EQ(ring.segmentSize, f.segmentSize);
        // The base follows the new size: frame 1 starts at 2 first segments, frame 2 at 2 * 4 = 8,
        // and frame 3 wraps to 0.
        EXPECT_EQ(ring.base, (f.frame % TransientRing::kSegments) * ring.segmentSize);
        // Frame 2 offers 8 first segments' worth of bytes to a segment of 4, so only the first
        // half can be compared.
        const uint32_t written = std::min(f.bytes, ring.segmentSize);
        EXPECT_EQ(std::memcmp(ring.mapped + ring.base, bytes.data(), written), 0) << "the frame's bytes are in place";
        ring.fence(f.frame);
    }
    ring.destroy();
}

}  // namespace
