// The replay file: what a recorder writes reads back as written; a file cut anywhere after its header
// reads as far as its last whole record and says it was cut; and a foreign, damaged or oversized file
// is refused with its reason, the reader bounded in every count and size.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "halvo/replay/ReplayFormat.h"
#include "orvel/core/SaveFile.h"
#include "support/TempDir.h"

using namespace halvo;
using orvel::SaveFileStatus;

namespace {

// One replay with every kind of record. The tests lean on its numbers: two ticks, four hashes and
// two snapshots make eight records besides the header and the end, and tick numbers rise within
// each kind, so swapping two records is enough to break the order.
Replay sample() {
    Replay replay;
    replay.header = {.gameVersion = "0.1.0 (save format 3)",
                     .saveFormat = 3,
                     .mission = "default",
                     .missionHash = 0x1234,
                     .seed = 5,
                     .startTick = 0,
                     .fromSnapshot = false,
                     .ticksPerSecond = 30,
                     .hashTicks = 30};
    // The second tick holds two commands from different sides, and one of them names
    // kMissingUnitRank in place of a real rank, so that value has to survive the round trip too.
    replay.ticks = {{.tick = 4, .commands = {{.side = 0, .kind = 1, .units = {1, 2, 3}, .point = {2.0f, 0.5f, -1.0f}}}},
                    {.tick = 40,
                     .commands = {{.side = 1, .kind = 2, .units = {5}, .target = 1},
                                  {.side = 0, .kind = 3, .units = {kMissingUnitRank}}}}};
    replay.hashes = {{5, 0xAA}, {30, 0xBB}, {41, 0xCC}, {60, 0xDD}};
    replay.snapshots = {{.tick = 45, .kind = SnapshotKind::Saved, .save = {1, 2, 3, 4}},
                        {.tick = 61, .kind = SnapshotKind::Final, .save = {9, 9}}};
    // The end stands at 61, the same tick as the final snapshot and past the last hash at 60, and
    // lastTick() is expected to give it.
    replay.end = ReplayHash{61, 0xEE};
    return replay;
}

// Puts the pieces end to end with nothing between them, so a case can lay out records in an order
// or number that encodeReplay would not give.
std::vector<uint8_t> join(std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const std::vector<uint8_t>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Builds a record by hand: a tag byte, the body's length in 32 bits, then the body. The length is
// taken from the body, so the record is whole and a refusal has to come from its tag or from what
// the body holds.
std::vector<uint8_t> rawRecord(uint8_t tag, std::vector<uint8_t> body) {
    orvel::ByteWriter out;
    out.u8(tag);
    out.u32(uint32_t(body.size()));
    out.raw(body);
    return out.take();
}

}  // namespace

TEST(ReplayFormat, AWrittenReplayReadsBackAsWritten) {
    const Replay written = sample();
    const std::vector<uint8_t> file = encodeReplay(written);
    Replay read;
    ASSERT_EQ(decodeReplay(file, read), SaveFileStatus::Ok);
    EXPECT_EQ(read.header, written.header);
    EXPECT_EQ(read.ticks, written.ticks);
    EXPECT_EQ(read.hashes, written.hashes);
    EXPECT_EQ(read.snapshots, written.snapshots);
    EXPECT_EQ(read.end, written.end);
    EXPECT_FALSE(read.cut);
    EXPECT_EQ(read.lastTick(), 61u);
    // Encoding what was read must give the same bytes again, which also covers anything the member
    // comparisons above leave out.
    EXPECT_EQ(encodeReplay(read), file);
}

// Tries every length from nothing to one byte short of the whole file, so each record gets cut at
// each of its bytes as well as exactly between two records.
TEST(ReplayFormat, AFileCutAnywhereReadsToItsLastWholeRecordAndSaysItWasCut) {
    const std::vector<uint8_t> file = encodeReplay(sample());
    // The shortest piece that can be read: the file's own header and the whole header record.
    // Below this there is no replay to give, so the status is Truncated; at exactly this size it
    // is Ok with no records.
    const size_t headerEnd = kReplayFileHeaderBytes + encodeRecord(sample().header).size();
    size_t lastRecords = 0;
    for (size_t size = 0; size < file.size(); ++size) {
        Replay read;
        const SaveFileStatus status = decodeReplay(std::span(file).first(size), read);
        if (size < headerEnd) {
            EXPECT_EQ(status, SaveFileStatus::Truncated) << size;
            continue;
        }
        ASSERT_EQ(status, SaveFileStatus::Ok) << size;
        // This holds even where the piece stops exactly between two records: a replay without its
        // end record counts as cut.
        EXPECT_TRUE(read.cut) << size;
        EXPECT_FALSE(read.end) << size;
        const size_t records = read.ticks.size() + read.hashes.size() + read.snapshots.size();
        EXPECT_GE(records, lastRecords) << "a longer piece holds no fewer records";
        lastRecords = records;
    }
    // Two ticks, four hashes and two snapshots. The longest piece tried lacks one byte, which
    // costs it the end record alone.
    EXPECT_EQ(lastRecords, 8u) << "all but the end record";
}

// The file is a function, not bytes, so it is built when its test runs and not while the static
// table below is being initialised.
struct Refused {
    const char* name;
    std::function<std::vector<uint8_t>()> file;
    SaveFileStatus status;
};

class ReplayRefusal : public testing::TestWithParam<Refused> {};

TEST_P(ReplayRefusal, IsRefusedWithItsReason) {
    Replay read;
    // Marks the output beforehand, so a reader that filled in part of the replay before refusing
    // the file would be caught.
    read.header.mission = "untouched";
    EXPECT_EQ(decodeReplay(GetParam().file(), read), GetParam().status) << GetParam().name;
    EXPECT_EQ(read.header.mission, "untouched") << "a refused file gives nothing";
}

namespace {

std::vector<uint8_t> withTick(ReplayTick tick) {
    return join({encodeReplayStart(), encodeRecord(sample().header), encodeRecord(tick)});
}

// Changes one command of an otherwise good tick, so that the refusal can be put down to that
// change.
std::vector<uint8_t> withCommand(const std::function<void(ReplayCommand&)>& change) {
    ReplayTick tick = sample().ticks.front();
    change(tick.commands.front());
    return withTick(tick);
}

// A command whose unit count claims `count` ranks, with only the bytes of one after it.
std::vector<uint8_t> unitCountOf(uint32_t count) {
    orvel::ByteWriter body;
    body.u64(1);
    body.u32(1);
    body.u32(0);
    body.u8(0);
    body.u32(count);
    body.u32(1);
    // With the rank above, nine 32-bit words follow the count. A count of 9 takes them all as
    // ranks and leaves no bytes after them, while 0xFFFFFFFF asks for far more than the record
    // has.
    for (int i = 0; i < 8; ++i) body.u32(0);
    return join({encodeReplayStart(), encodeRecord(sample().header), rawRecord(kCommandsRecord, body.take())});
}

const Refused kRefused[] = {
    {"empty", [] { return std::vector<uint8_t>(); }, SaveFileStatus::Truncated},
    {"a saved game", [] { return orvel::packSaveFile(3, "default", std::vector<uint8_t>(8)); },
     SaveFileStatus::WrongMagic},
    {"text", [] { return std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}; },
     SaveFileStatus::WrongMagic},
    {"a newer format",
     [] {
         std::vector<uint8_t> file = encodeReplay(sample());
         // The rest of the file stays a good replay, so the refusal can come only from a version
         // one above the reader's own.
         file[4] = uint8_t(kReplayFormatVersion + 1);
         return file;
     },
     SaveFileStatus::NewerVersion},
    {"a record before the header",
     [] {
         // Both records are good in themselves; only their order is wrong.
         return join({encodeReplayStart(), encodeHashRecord({1, 2}), encodeRecord(sample().header)});
     },
     SaveFileStatus::BadRecord},
    {"two headers",
     [] {
         return join({encodeReplayStart(), encodeRecord(sample().header), encodeRecord(sample().header)});
     },
     SaveFileStatus::BadRecord},
    {"an unknown record",
     [] {
         return join({encodeReplayStart(), encodeRecord(sample().header), rawRecord(9, {1, 2})});
     },
     SaveFileStatus::BadRecord},
    {"a record longer than what it holds",
     [] {
         // A hash record's body is 16 bytes, two 64-bit numbers. The seventeenth must get the
         // record refused, not be skipped.
         return join(
             {encodeReplayStart(), encodeRecord(sample().header), rawRecord(kHashRecord, std::vector<uint8_t>(17))});
     },
     SaveFileStatus::BadRecord},
    {"a record after the end",
     [] {
         // Tick 70 is later than the end's 61, so the order of ticks is not what refuses it:
         // nothing may follow the end record.
         return join({encodeReplay(sample()), encodeHashRecord({70, 1})});
     },
     SaveFileStatus::BadRecord},
    {"a record cut after the end",
     [] {
         // A tag and part of a length. Before the end record such a piece would read as Ok with
         // cut set; after it, the file is refused.
         return join({encodeReplay(sample()), std::vector<uint8_t>{kHashRecord, 16, 0}});
     },
     SaveFileStatus::BadRecord},
    {"commands of a tick that went back",
     [] {
         return join({encodeReplayStart(), encodeRecord(sample().header), encodeRecord(sample().ticks[1]),
                      encodeRecord(sample().ticks[0])});
     },
     SaveFileStatus::BadRecord},
    {"hashes that went back",
     [] {
         // Both hashes are for 30: hashes must strictly rise, so a repeated number is refused like
         // a lower one.
         return join({encodeReplayStart(), encodeRecord(sample().header), encodeHashRecord({30, 1}),
                      encodeHashRecord({30, 2})});
     },
     SaveFileStatus::BadRecord},
    {"snapshots that went back",
     [] {
         return join({encodeReplayStart(), encodeRecord(sample().header), encodeRecord(sample().snapshots[1]),
                      encodeRecord(sample().snapshots[0])});
     },
     SaveFileStatus::BadRecord},
    {"a snapshot of an unknown kind",
     [] {
         ReplaySnapshot snapshot = sample().snapshots[0];
         snapshot.kind = SnapshotKind(kLastSnapshotKind + 1);
         return join({encodeReplayStart(), encodeRecord(sample().header), encodeRecord(snapshot)});
     },
     SaveFileStatus::BadRecord},
    {"an unknown side", [] { return withCommand([](ReplayCommand& c) { c.side = kReplaySides; }); },
     SaveFileStatus::BadRecord},
    {"an unknown kind", [] { return withCommand([](ReplayCommand& c) { c.kind = kReplayCommandKinds; }); },
     SaveFileStatus::BadRecord},
    {"a point not a number",
     [] { return withCommand([](ReplayCommand& c) { c.point.y = std::numeric_limits<float>::quiet_NaN(); }); },
     SaveFileStatus::NotFinite},
    {"a point at infinity",
     [] { return withCommand([](ReplayCommand& c) { c.point.z = std::numeric_limits<float>::infinity(); }); },
     SaveFileStatus::NotFinite},
    {"more units than a world holds",
     [] { return withCommand([](ReplayCommand& c) { c.units.assign(kMaxReplayCommandUnits + 1, 1); }); },
     SaveFileStatus::BadRecord},
    {"more commands in a tick than a tick takes",
     [] {
         // One command above the limit. The commands are left at their defaults because only their
         // number matters here.
         ReplayTick tick{.tick = 1, .commands = std::vector<ReplayCommand>(kMaxReplayCommandsPerTick + 1)};
         return withTick(tick);
     },
     SaveFileStatus::BadRecord},
    {"a unit count beyond the record", [] { return unitCountOf(0xFFFFFFFFu); }, SaveFileStatus::BadRecord},
    {"a unit count beyond its bytes", [] { return unitCountOf(9); }, SaveFileStatus::BadRecord},
};

INSTANTIATE_TEST_SUITE_P(Files, ReplayRefusal, testing::ValuesIn(kRefused));

}  // namespace

TEST(ReplayFormat, AFileAboveTheLimitIsRefusedBeforeItIsRead) {
    testsupport::TempDir folder;
    const std::filesystem::path file = folder.path() / "huge.replay";
    { std::ofstream(file) << "ORPL"; }
    // Grows the file to one byte over the limit without the test having to write that much.
    std::filesystem::resize_file(file, kMaxReplayFileBytes + 1);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(readReplayFileBytes(file, bytes), SaveFileStatus::TooLarge);
    // Nothing was read into the buffer, so the size was checked first.
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(readReplayFileBytes(folder.path() / "none.replay", bytes), SaveFileStatus::Missing);
}
