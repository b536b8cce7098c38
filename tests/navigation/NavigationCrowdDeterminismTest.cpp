// The crowd steers the same every time: walkers crossing through each other round a few who stand, and
// one walking alone beside them, get bit for bit the same velocities in every step, whatever the memory
// Recast and Detour were handed held before. A step that read memory nobody wrote would follow the
// fill pattern.
#include <gtest/gtest.h>

#include <DetourAlloc.h>
#include <RecastAlloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "orvel/navigation/NavigationCrowd.h"
#include "tests/navigation/NavigationTestSupport.h"

using namespace orvel;

namespace {

constexpr float kStepSeconds = 1.0f / 30.0f;
constexpr int kSteps = 120;
constexpr int kWalkers = 96;
// Standing in the walkers' way, in a file across the middle.
constexpr int kStanding = 4;
// And the lone walker, along the square's far edge.
constexpr int kAgents = kWalkers + kStanding + 1;

// Every block Recast and Detour allocate is filled with one byte first.
uint8_t gFill = 0;
size_t gFilledBlocks = 0;
void* filledAlloc(size_t size) {
    ++gFilledBlocks;
    void* block = std::malloc(size);
    if (block != nullptr) std::memset(block, gFill, size);
    return block;
}
void* detourAlloc(size_t size, dtAllocHint) { return filledAlloc(size); }
void* recastAlloc(size_t size, rcAllocHint) { return filledAlloc(size); }

class FilledAllocations {
public:
    explicit FilledAllocations(uint8_t fill) {
        gFill = fill;
        dtAllocSetCustom(detourAlloc, std::free);
        rcAllocSetCustom(recastAlloc, std::free);
    }
    ~FilledAllocations() {
        dtAllocSetCustom(nullptr, nullptr);
        rcAllocSetCustom(nullptr, nullptr);
    }
    FilledAllocations(const FilledAllocations&) = delete;
    FilledAllocations& operator=(const FilledAllocations&) = delete;
};

// Every agent's velocity in every step, as bits, with the crowd stepped on its own thread as the game
// steps it: placed, started, waited for, read.
std::vector<uint32_t> crossingWalkers(uint8_t fill) {
    std::vector<uint32_t> bits;
    const FilledAllocations filled(fill);
    NavigationMeshGeometry geometry;
    if (!testsupport::build(geometry, testsupport::flatSquare())) return bits;
    {
        NavigationCrowd crowd;
        crowd.bind(geometry.data());
        std::vector<NavigationAgent> agents;
        std::vector<glm::vec3> at;
        NavigationPath path;
        for (int i = 0; i < kWalkers; ++i) {
            // Two blocks of three columns walking through each other.
            constexpr float kColumns[] = {-8.0f, -7.0f, -6.0f, 6.0f, 7.0f, 8.0f};
            const float z = float(i / 6) - 7.5f;
            const glm::vec3 from(kColumns[i % 6], 0.0f, z), to(-from.x, 0.0f, -z);
            agents.push_back(crowd.add(from, NavigationAgentShape{}));
            at.push_back(from);
            findStraightPath(path, geometry, from, to);
            if (path.corridorCount == 0) return {};
            crowd.walk(agents.back(), path.points[size_t(path.pointCount - 1)],
                       std::span<const dtPolyRef>(path.corridor.data(), size_t(path.corridorCount)));
        }
        for (int i = 0; i < kStanding; ++i) {
            at.emplace_back(0.0f, 0.0f, float(i) * 1.5f - 2.25f);
            agents.push_back(crowd.add(at.back(), NavigationAgentShape{}));
        }
        const glm::vec3 loneFrom(-8.5f, 0.0f, 9.5f), loneTo(8.5f, 0.0f, 9.5f);
        at.push_back(loneFrom);
        agents.push_back(crowd.add(loneFrom, NavigationAgentShape{}));
        findStraightPath(path, geometry, loneFrom, loneTo);
        if (path.corridorCount == 0) return {};
        crowd.walk(agents.back(), loneTo, std::span<const dtPolyRef>(path.corridor.data(), size_t(path.corridorCount)));
        for (int step = 0; step < kSteps; ++step) {
            for (size_t i = 0; i < agents.size(); ++i) crowd.place(agents[i], at[i]);
            crowd.startUpdate(kStepSeconds);
            crowd.waitForUpdate();
            for (size_t i = 0; i < agents.size(); ++i) {
                const glm::vec3 v = crowd.velocity(agents[i]);
                at[i] += v * kStepSeconds;
                for (float component : {v.x, v.y, v.z}) {
                    uint32_t word = 0;
                    std::memcpy(&word, &component, sizeof(word));
                    bits.push_back(word);
                }
            }
        }
    }
    return bits;
}

TEST(CrowdDeterminism, FreshCrowdsSteerBitForBitTheSameWhateverTheirMemoryHeld) {
    const std::vector<uint32_t> zeros = crossingWalkers(0x00);
    ASSERT_EQ(zeros.size(), size_t(kSteps) * kAgents * 3);
    size_t moving = 0;
    for (uint32_t word : zeros) moving += word != 0;
    ASSERT_GT(moving, zeros.size() / 4) << "the walkers walked";
    for (const uint8_t fill : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0xA5), uint8_t(0x7F)}) {
        gFilledBlocks = 0;
        const std::vector<uint32_t> again = crossingWalkers(fill);
        EXPECT_GT(gFilledBlocks, 100u) << "the mesh and the crowd took their memory filled";
        ASSERT_EQ(again.size(), zeros.size()) << "fill " << int(fill);
        size_t differing = 0;
        for (size_t i = 0; i < zeros.size(); ++i) differing += again[i] != zeros[i];
        EXPECT_EQ(differing, 0u) << "fill " << int(fill);
    }
}

}  // namespace
