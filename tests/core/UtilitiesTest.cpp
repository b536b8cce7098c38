/*
 * Checks the small core helpers one by one: the two hashes, handle allocation, the handle hash
 * map, the allocator, file reading and writing, and the timers. Expected values are fixed numbers
 * or are worked out again beside the check, so a change to a hash or to the slot order shows up
 * here. The handle and map tests depend on the order of their calls, since each step builds on the
 * state the previous one left. The full disk is played out in a child process, so its size limit
 * does not touch the other tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "orvel/core/Allocator.h"
#include "orvel/core/FileIO.h"
#include "orvel/core/FrameTimer.h"
#include "orvel/core/Handles.h"
#include "orvel/core/Hash.h"
#include "orvel/core/Timer.h"
#include "support/ChildProcesses.h"
#include "support/TempDir.h"

using namespace orvel;

TEST(Hash, Fnv1aKnownValues) {
    struct Case {
        const char* text;
        uint64_t hash;
    };
    const Case cases[] = {
        {"", 0xcbf29ce484222325ull},
        {"a", 0xaf63dc4c8601ec8cull},
        {"foobar", 0x85944171f73967e8ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fnv1a64(c.text), c.hash) << c.text;
        // The overload with a length must agree with the one that takes the text alone; strlen
        // leaves out the terminator.
        EXPECT_EQ(fnv1a64(c.text, std::strlen(c.text)), c.hash) << c.text;
    }
}

// Hashes the text in three pieces, cut at a and b, and expects the result of one call. Murmur
// mixes four bytes at a time, so a first piece of 3 bytes has to wait for 1 byte of the next. With
// a at 0 or b equal to a, a piece is empty and must change nothing.
TEST(Hash, MurmurIncrementalMatchesOneShotForAnySplit) {
    const char data[] = "The quick brown fox jumps over the lazy dog";
    // Without the terminating zero: 43 bytes.
    const size_t size = sizeof(data) - 1;
    const uint32_t whole = murmurHash2A(data, size);
    for (size_t a = 0; a <= size; ++a) {
        for (size_t b = a; b <= size; b += 5) {
            MurmurHash2A h;
            h.add(data, a);
            h.add(data + a, b - a);
            h.add(data + b, size - b);
            ASSERT_EQ(h.end(), whole) << a << "," << b;
        }
    }
    EXPECT_NE(murmurHash2A(data, size), murmurHash2A(data, size - 1));
    float params[2] = {0.25f, 1.2f};
    float swapped[2] = {1.2f, 0.25f};
    // The same eight bytes in another order must hash differently, so swapped parameters are told
    // apart.
    EXPECT_NE(murmurHash2A(params, sizeof(params)), murmurHash2A(swapped, sizeof(swapped)));
}

TEST(HandleAlloc, SwapRemoveAndReuse) {
    HandleAlloc<8> handles;
    EXPECT_EQ(handles.alloc(), 0);
    EXPECT_EQ(handles.alloc(), 1);
    EXPECT_EQ(handles.alloc(), 2);
    handles.free(0);
    // The last live handle moved into the freed position.
    EXPECT_EQ(handles.count(), 2);
    // Positions 0, 1, 2 held handles 0, 1, 2. Freeing handle 0 moves the last one, 2, into
    // position 0, so from here on a handle and its position differ.
    EXPECT_EQ(handles.handleAt(0), 2);
    EXPECT_EQ(handles.handleAt(1), 1);
    EXPECT_FALSE(handles.isValid(0));
    EXPECT_TRUE(handles.isValid(2));
    // The freed handle is handed out next.
    EXPECT_EQ(handles.alloc(), 0);
    // Three handles are live, so five more fill the capacity of 8 and the ninth request is
    // refused.
    for (int i = 0; i < 5; ++i) EXPECT_NE(handles.alloc(), kInvalidHandle);
    EXPECT_EQ(handles.alloc(), kInvalidHandle);
}

TEST(HandleAlloc, HandlesNeverHandedOutAreInvalidAndResetStartsAfresh) {
    HandleAlloc<8> handles;
    for (uint16_t h = 0; h < 8; ++h) EXPECT_FALSE(handles.isValid(h)) << h;
    EXPECT_EQ(handles.alloc(), 0);
    EXPECT_EQ(handles.alloc(), 1);
    EXPECT_FALSE(handles.isValid(2)) << "past the handles handed out";
    handles.free(1);
    // Freed handles go out before fresh ones: 1 returns first, then 2 is handed out for the first
    // time.
    EXPECT_EQ(handles.alloc(), 1);
    EXPECT_EQ(handles.alloc(), 2) << "a fresh handle once the freed ones are taken";
    handles.reset();
    EXPECT_EQ(handles.count(), 0);
    for (uint16_t h = 0; h < 8; ++h) EXPECT_FALSE(handles.isValid(h)) << h;
    for (uint16_t h = 0; h < 8; ++h) EXPECT_EQ(handles.alloc(), h);
}

TEST(HandleHashMap, SlotsFollowTheMixFunctions) {
    // rotl13(1 * 2246822519) * 2654435761 (mod 2^32) mod 98301
    uint32_t k = 2246822519u;
    // A left rotation by 13 bits; the two shifts add up to the 32 bits of the word.
    k = (k << 13) | (k >> 19);
    EXPECT_EQ((HandleHashMap<98301, uint32_t>::slotOf(1)), (k * 2654435761u) % 98301);
    uint64_t k64 = 1ull * 0xC2B2AE3D27D4EB4Full;
    k64 = (k64 << 31) | (k64 >> 33);
    EXPECT_EQ((HandleHashMap<6144, uint64_t>::slotOf(1)), uint32_t((k64 * 0x9E3779B185EBCA87ull) % 6144));
}

TEST(HandleHashMap, InsertFindRemoveWithCollisions) {
    HandleHashMap<7, uint32_t> map;
    // Fill the whole table so that probe runs wrap around.
    for (uint16_t i = 0; i < 7; ++i) EXPECT_TRUE(map.insert(100 + i, i));
    // With all 7 slots taken a probe finds no empty one, so the insert has to stop after a full
    // round and report failure.
    EXPECT_FALSE(map.insert(200, 9)) << "full table";
    EXPECT_FALSE(map.insert(103, 9)) << "duplicate key";
    EXPECT_FALSE(map.insert(300, kInvalidHandle));
    for (uint16_t i = 0; i < 7; ++i) EXPECT_EQ(map.find(100 + i), i);

    EXPECT_TRUE(map.removeByHandle(3));
    EXPECT_TRUE(map.removeByKey(105));
    // The key maps to handle 4, so the entry stays and the next call can still remove it.
    EXPECT_FALSE(map.removeIfMapped(104, 9)) << "maps to another handle";
    EXPECT_TRUE(map.removeIfMapped(104, 4));
    EXPECT_EQ(map.size(), 4u);
    // The four keys left must still be found although removed entries may have lain in their probe
    // runs.
    for (uint16_t i = 0; i < 7; ++i) {
        EXPECT_EQ(map.find(100 + i), (i == 3 || i == 4 || i == 5) ? kInvalidHandle : i) << i;
    }
}

TEST(HandleHashMap, RemovalByKeyAndByHandleLeaveTheSameTable) {
    HandleHashMap<31, uint64_t> a, b;
    for (uint16_t i = 0; i < 25; ++i) {
        // The keys all leave the remainder 7 when divided by 31, so they are spread by the mixing
        // alone.
        a.insert(uint64_t(i) * 31 + 7, i);
        b.insert(uint64_t(i) * 31 + 7, i);
    }
    for (uint16_t i = 0; i < 25; i += 3) {
        a.removeByHandle(i);
        b.removeByKey(uint64_t(i) * 31 + 7);
    }
    // Compares slot by slot, which is stricter than looking up keys: both ways of removing must
    // also move the remaining entries alike. Keys are compared just where a slot is in use.
    for (uint32_t s = 0; s < 31; ++s) {
        EXPECT_EQ(a.handleAtSlot(s), b.handleAtSlot(s));
        if (a.handleAtSlot(s) != kInvalidHandle) {
            EXPECT_EQ(a.keyAtSlot(s), b.keyAtSlot(s));
        }
    }
}

TEST(Allocator, SizeZeroFreesAndAlignmentIsHonoured) {
    Allocator& allocator = defaultAllocator();
    for (size_t alignment : {size_t(8), size_t(16), size_t(64), size_t(4096)}) {
        auto* p = static_cast<uint8_t*>(allocator.realloc(nullptr, 100, alignment));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
        // A pattern in the first 100 bytes shows whether growing the block to 300 bytes keeps its
        // contents.
        for (int i = 0; i < 100; ++i) p[i] = uint8_t(i);
        p = static_cast<uint8_t*>(allocator.realloc(p, 300, alignment));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
        for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], uint8_t(i));
        EXPECT_EQ(allocator.realloc(p, 0, alignment), nullptr);
    }
}

TEST(FileIO, WriteReadAndShortReads) {
    const testsupport::TempDir folder;
    const auto path = folder.path() / "fileio.bin";
    const uint32_t values[3] = {1, 2, 3};
    ASSERT_TRUE(writeFile(path, values, sizeof(values)));
    FileReader reader;
    ASSERT_TRUE(reader.open(path));
    EXPECT_EQ(reader.size(), 12);
    uint32_t first = 0;
    EXPECT_TRUE(reader.read(first));
    EXPECT_EQ(first, 1u);
    uint8_t rest[64];
    // 12 bytes less the 4 already read leave 8. A read that asks for more returns what there is,
    // and the next one returns 0.
    EXPECT_EQ(reader.read(rest, sizeof(rest)), 8u);
    EXPECT_EQ(reader.read(rest, sizeof(rest)), 0u);
    reader.close();
    EXPECT_EQ(readFile(path)->size(), 12u);
    // The limit is one byte below the file's 12.
    EXPECT_FALSE(readFile(path, 11).has_value()) << "larger than the limit";
    EXPECT_FALSE(readFile(path.string() + ".missing").has_value());
}

TEST(FileIO, WriteFileFailsWhenTheDiskFillsAlsoWhileTheBytesWaitInTheStreamsBuffer) {
    constexpr rlim_t kRoom = 1024;
    const testsupport::TempDir folder;
    for (const size_t size : {size_t(3000), size_t(200 * 1024)}) {
        SCOPED_TRACE(size);
        const int written = testsupport::runInChild([&] {
            const testsupport::FileSizeLimit room(kRoom);
            if (!room.set()) return testsupport::kChildCannotStart;
            const std::vector<uint8_t> bytes(size, 1);
            // The child turns the result into its exit code: 1 for a reported success, 0 for a
            // reported failure.
            return writeFile(folder.path() / "full.bin", bytes.data(), bytes.size()) ? 1 : 0;
        });
        EXPECT_EQ(written, 0);
    }
}

TEST(Timer, CounterAdvancesAtItsFrequency) {
    const int64_t a = hpCounter();
    const int64_t b = hpCounter();
    // Two readings in a row may be equal, so the counter is only required not to run backwards.
    EXPECT_GE(b, a);
    EXPECT_GT(hpFrequency(), 0);
}

TEST(FrameTimer, AFixedFrameDurationIsEveryFramesWhateverTheClockDoes) {
    FrameTimer timer;
    timer.setFixedFrameSeconds(0.25);
    for (int i = 0; i < 3; ++i) {
        timer.update();
        EXPECT_FLOAT_EQ(timer.frameSeconds(), 0.25f);
    }
    // Zero switches the fixed duration off, and the next frame is measured on the clock again.
    timer.setFixedFrameSeconds(0.0);
    timer.update();
    EXPECT_LT(timer.frameSeconds(), 0.25f) << "back on the clock, timed from the switch";
}
