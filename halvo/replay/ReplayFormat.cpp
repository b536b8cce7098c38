/*
 * Writes a replay as tagged, sized records and reads it back with every record checked. The
 * encoders fill a body that record() wraps, and encodeReplay merges the replay's lists into one
 * file by tick. decodeReplay checks the file's start, cuts the rest into records and passes each
 * to one Decoder, which carries the budget and the replay built so far, so a record can be checked
 * against those before it. An encoder and its decoding method must keep the same field order,
 * since fields carry no names.
 */
#include "halvo/replay/ReplayFormat.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "orvel/core/FileIO.h"

namespace halvo {

namespace {

using orvel::ByteReader;
using orvel::ByteWriter;
using orvel::SaveFileStatus;

// The smallest a command takes in a file: side, kind, unit count, target, point and flags.
constexpr size_t kMinCommandBytes = 4 + 1 + 4 + 4 + 12 + 4;
constexpr size_t kRankBytes = 4;

// The size counts the body alone, not the tag and the size field: a hash record has a body of 16
// bytes and takes 21 in the file.
std::vector<uint8_t> record(uint8_t tag, const ByteWriter& body) {
    ByteWriter out;
    out.u8(tag);
    out.u32(uint32_t(body.size()));
    out.raw(body.bytes());
    return out.take();
}

// Hash and end records share this body and differ only by tag; Decoder::hash reads both.
ByteWriter hashBody(const ReplayHash& hash) {
    ByteWriter body;
    body.u64(hash.ticksRun);
    body.u64(hash.hash);
    return body;
}

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// What lasts from one record to the next while a file is read. Once a method returns false, status
// holds the reason and decoding stops, so a half-built replay never reaches the caller.
struct Decoder {
    Replay replay;
    orvel::ReadBudget budget;
    bool hasHeader = false;
    SaveFileStatus status = SaveFileStatus::Ok;

    // Returns false so that a failed check can set the status and leave in one statement.
    bool refuse(SaveFileStatus why) {
        status = why;
        return false;
    }

    bool header(ByteReader& in) {
        if (hasHeader) return refuse(SaveFileStatus::BadRecord);
        ReplayHeader& h = replay.header;
        uint8_t fromSnapshot = 0;
        // The reads run in file order and stop at the first that fails. The snapshot flag must be
        // exactly 0 or 1, so each header has one encoding.
        if (!in.text(h.gameVersion, kMaxReplayText, budget) || !in.u32(h.saveFormat) ||
            !in.text(h.mission, kMaxReplayText, budget) || !in.u64(h.missionHash) || !in.u64(h.seed) ||
            !in.u64(h.startTick) || !in.u8(fromSnapshot) || !in.u32(h.ticksPerSecond) || !in.u32(h.hashTicks) ||
            fromSnapshot > 1) {
            // A spent budget is reported as TooLarge, and a failed field or a value out of range
            // as BadRecord.
            return refuse(budget.spent() ? SaveFileStatus::TooLarge : SaveFileStatus::BadRecord);
        }
        h.fromSnapshot = fromSnapshot != 0;
        hasHeader = true;
        return true;
    }

    bool command(ByteReader& in, ReplayCommand& command) {
        uint32_t count = 0;
        // The count is checked against the budget and the limit before the resize below, so a
        // wrong count is refused before memory is taken for it.
        if (!in.u32(command.side) || !in.u8(command.kind) || !in.count(count, kRankBytes, sizeof(uint32_t), budget) ||
            count > kMaxReplayCommandUnits) {
            return refuse(budget.spent() ? SaveFileStatus::TooLarge : SaveFileStatus::BadRecord);
        }
        command.units.resize(count);
        for (uint32_t& rank : command.units) in.u32(rank);
        if (!in.u32(command.target) || !in.f32(command.point.x) || !in.f32(command.point.y) ||
            !in.f32(command.point.z) || !in.u32(command.flags)) {
            return refuse(SaveFileStatus::BadRecord);
        }
        // Sides 0 and 1 and kinds 0 to 6 pass; a new command kind needs kReplayCommandKinds raised
        // or its replays are refused.
        if (command.side >= kReplaySides || command.kind >= kReplayCommandKinds)
            return refuse(SaveFileStatus::BadRecord);
        if (!finite(command.point)) return refuse(SaveFileStatus::NotFinite);
        return true;
    }

    bool commands(ByteReader& in) {
        ReplayTick tick;
        uint32_t count = 0;
        if (!in.u64(tick.tick) || !in.count(count, kMinCommandBytes, sizeof(ReplayCommand), budget) ||
            count > kMaxReplayCommandsPerTick) {
            return refuse(budget.spent() ? SaveFileStatus::TooLarge : SaveFileStatus::BadRecord);
        }
        // Ticks must rise strictly, so a second record for tick 7 is refused. ReplayPlayer finds a
        // tick's commands by binary search and depends on this order.
        if (!replay.ticks.empty() && tick.tick <= replay.ticks.back().tick) return refuse(SaveFileStatus::BadRecord);
        tick.commands.resize(count);
        for (ReplayCommand& one : tick.commands) {
            if (!command(in, one)) return false;
        }
        // The entry itself is charged too, so records with no commands still count against the
        // budget.
        if (!budget.take(1, sizeof(ReplayTick))) return refuse(SaveFileStatus::TooLarge);
        replay.ticks.push_back(std::move(tick));
        return true;
    }

    bool hash(ByteReader& in, ReplayHash& hash) {
        if (!in.u64(hash.ticksRun) || !in.u64(hash.hash)) return refuse(SaveFileStatus::BadRecord);
        return true;
    }

    // The save has no length field of its own: it is whatever follows the tick and the kind in the
    // record.
    bool snapshot(ByteReader& in, std::span<const uint8_t> bytes) {
        ReplaySnapshot snapshot;
        uint8_t kind = 0;
        if (!in.u64(snapshot.tick) || !in.u8(kind) || kind == 0 || kind > kLastSnapshotKind ||
            in.remaining() > orvel::kMaxSaveFileBytes) {
            return refuse(SaveFileStatus::BadRecord);
        }
        // Unlike command records, snapshots may share a tick; only a step back is refused.
        if (!replay.snapshots.empty() && snapshot.tick < replay.snapshots.back().tick) {
            return refuse(SaveFileStatus::BadRecord);
        }
        if (!budget.take(1, sizeof(ReplaySnapshot))) return refuse(SaveFileStatus::TooLarge);
        snapshot.kind = SnapshotKind(kind);
        // The record's size less what remains is the reader's position: in a body of 1,000 bytes,
        // 9 are read, 991 remain and the save starts at offset 9.
        const std::span<const uint8_t> save = bytes.subspan(bytes.size() - in.remaining());
        snapshot.save.assign(save.begin(), save.end());
        // The save was copied past the reader, so it must be skipped or take() would see bytes
        // left over and refuse the record.
        in.skip(save.size());
        replay.snapshots.push_back(std::move(snapshot));
        return true;
    }

    // Holds the rules of order between records: the header comes before all others, and nothing
    // may follow the end.
    bool take(uint8_t tag, std::span<const uint8_t> bytes) {
        ByteReader in(bytes);
        if (!hasHeader && tag != kHeaderRecord) return refuse(SaveFileStatus::BadRecord);
        if (replay.end) return refuse(SaveFileStatus::BadRecord);
        bool read = false;
        switch (tag) {
            case kHeaderRecord: read = header(in); break;
            case kCommandsRecord: read = commands(in); break;
            case kHashRecord: {
                ReplayHash one;
                read = hash(in, one);
                // Hashes rise strictly for the same reason as ticks: the player looks them up by
                // binary search.
                if (read && !replay.hashes.empty() && one.ticksRun <= replay.hashes.back().ticksRun) {
                    return refuse(SaveFileStatus::BadRecord);
                }
                if (read && !budget.take(1, sizeof(ReplayHash))) return refuse(SaveFileStatus::TooLarge);
                if (read) replay.hashes.push_back(one);
                break;
            }
            case kSnapshotRecord: read = snapshot(in, bytes); break;
            case kEndRecord: {
                ReplayHash end;
                read = hash(in, end);
                if (read) replay.end = end;
                break;
            }
            default: return refuse(SaveFileStatus::BadRecord);
        }
        if (!read) return false;
        // A record is read whole or it is wrong.
        if (!in.atEnd()) return refuse(SaveFileStatus::BadRecord);
        return true;
    }
};

}  // namespace

uint64_t Replay::lastTick() const {
    if (end) return end->ticksRun;
    uint64_t last = header.startTick;
    // Commands carry the tick they start, while hashes and snapshots carry ticks already run,
    // hence the one added. With commands at tick 99 and the last hash at 60, the answer is 100.
    if (!ticks.empty()) last = std::max(last, ticks.back().tick + 1);
    if (!hashes.empty()) last = std::max(last, hashes.back().ticksRun);
    if (!snapshots.empty()) last = std::max(last, snapshots.back().tick);
    return last;
}

std::vector<uint8_t> encodeReplayStart() {
    ByteWriter out;
    out.u32(kReplayMagic);
    out.u32(kReplayFormatVersion);
    return out.take();
}

std::vector<uint8_t> encodeRecord(const ReplayHeader& header) {
    ByteWriter body;
    body.text(header.gameVersion);
    body.u32(header.saveFormat);
    body.text(header.mission);
    body.u64(header.missionHash);
    body.u64(header.seed);
    body.u64(header.startTick);
    body.u8(header.fromSnapshot ? 1 : 0);
    body.u32(header.ticksPerSecond);
    body.u32(header.hashTicks);
    return record(kHeaderRecord, body);
}

std::vector<uint8_t> encodeRecord(const ReplayTick& tick) {
    ByteWriter body;
    body.u64(tick.tick);
    body.u32(uint32_t(tick.commands.size()));
    for (const ReplayCommand& command : tick.commands) {
        body.u32(command.side);
        body.u8(command.kind);
        body.u32(uint32_t(command.units.size()));
        for (uint32_t rank : command.units) body.u32(rank);
        body.u32(command.target);
        body.f32(command.point.x);
        body.f32(command.point.y);
        body.f32(command.point.z);
        body.u32(command.flags);
    }
    return record(kCommandsRecord, body);
}

std::vector<uint8_t> encodeHashRecord(const ReplayHash& hash) { return record(kHashRecord, hashBody(hash)); }

std::vector<uint8_t> encodeRecord(const ReplaySnapshot& snapshot) {
    ByteWriter body;
    body.u64(snapshot.tick);
    body.u8(uint8_t(snapshot.kind));
    // Must stay the last field, since the reader takes the rest of the record as the save.
    body.raw(snapshot.save);
    return record(kSnapshotRecord, body);
}

std::vector<uint8_t> encodeEndRecord(const ReplayHash& end) { return record(kEndRecord, hashBody(end)); }

// A merge with one cursor per list; each list must already be in tick order.
std::vector<uint8_t> encodeReplay(const Replay& replay) {
    std::vector<uint8_t> file = encodeReplayStart();
    const auto append = [&](const std::vector<uint8_t>& bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); };
    append(encodeRecord(replay.header));
    size_t snapshot = 0, tick = 0, hash = 0;
    // The hash after tick T's run goes after the records of tick T.
    const auto hashTick = [](const ReplayHash& entry) { return entry.ticksRun == 0 ? 0 : entry.ticksRun - 1; };
    // The earliest tick still waiting in any list, or nothing when all are written, which ends the
    // loop below.
    const auto nextTick = [&]() {
        std::optional<uint64_t> next;
        const auto consider = [&](uint64_t at) { next = next ? std::min(*next, at) : at; };
        if (snapshot < replay.snapshots.size()) consider(replay.snapshots[snapshot].tick);
        if (tick < replay.ticks.size()) consider(replay.ticks[tick].tick);
        if (hash < replay.hashes.size()) consider(hashTick(replay.hashes[hash]));
        return next;
    };
    // For commands at 59 and 60, a snapshot at 60 and a hash after 60 ticks, the round for 59
    // writes its commands and the hash, and the round for 60 writes the snapshot and then its
    // commands.
    for (std::optional<uint64_t> at = nextTick(); at; at = nextTick()) {
        while (snapshot < replay.snapshots.size() && replay.snapshots[snapshot].tick == *at) {
            append(encodeRecord(replay.snapshots[snapshot++]));
        }
        if (tick < replay.ticks.size() && replay.ticks[tick].tick == *at) append(encodeRecord(replay.ticks[tick++]));
        // A loop, because hashes after 0 and after 1 ticks both belong to tick 0.
        while (hash < replay.hashes.size() && hashTick(replay.hashes[hash]) <= *at) {
            append(encodeHashRecord(replay.hashes[hash++]));
        }
    }
    // A cut replay is written without an end, so it reads back as cut.
    if (replay.end && !replay.cut) append(encodeEndRecord(*replay.end));
    return file;
}

orvel::SaveFileStatus decodeReplay(std::span<const uint8_t> file, Replay& replay) {
    ByteReader in(file);
    uint32_t magic = 0, version = 0;
    if (!in.u32(magic)) return SaveFileStatus::Truncated;
    if (magic != kReplayMagic) return SaveFileStatus::WrongMagic;
    if (!in.u32(version)) return SaveFileStatus::Truncated;
    if (version == 0) return SaveFileStatus::BadRecord;
    if (version > kReplayFormatVersion) return SaveFileStatus::NewerVersion;
    // The budget grows with the file: 1,000 bytes may decode to 16,000. The fixed ceiling of 256
    // MiB takes over for files above 16 MiB.
    Decoder decoder{.replay = {},
                    .budget = orvel::ReadBudget(file.size(), kMaxReplayDecodedPerFileByte, kMaxDecodedReplayBytes)};
    while (!in.atEnd()) {
        uint8_t tag = 0;
        uint32_t size = 0;
        if (!in.u8(tag) || !in.u32(size) || in.remaining() < size) {
            // The record the game was writing when it stopped; nothing follows an end.
            if (decoder.replay.end) return SaveFileStatus::BadRecord;
            decoder.replay.cut = true;
            break;
        }
        // The record's reader sees only its own bytes, so a bad field cannot run on into the next
        // record.
        const std::span<const uint8_t> body = file.subspan(file.size() - in.remaining(), size);
        in.skip(size);
        if (!decoder.take(tag, body)) return decoder.status;
    }
    // A file cut before its header was whole has nothing to play, so it is refused and not
    // returned as cut.
    if (!decoder.hasHeader) return SaveFileStatus::Truncated;
    // This covers a file that stops exactly between two records, which the loop leaves without
    // noticing.
    if (!decoder.replay.end) decoder.replay.cut = true;
    replay = std::move(decoder.replay);
    return SaveFileStatus::Ok;
}

orvel::SaveFileStatus readReplayFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
    std::error_code error;
    // The size is checked first so that a huge file is refused unread. The overload with an error
    // code reports failure without throwing, which lets a missing file be told from an unreadable
    // one.
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error == std::errc::no_such_file_or_directory) return SaveFileStatus::Missing;
    if (error) return SaveFileStatus::CannotRead;
    if (size > kMaxReplayFileBytes) return SaveFileStatus::TooLarge;
    // The limit is given again because the file may have grown since its size was taken.
    std::optional<std::vector<uint8_t>> read = orvel::readFile(path, kMaxReplayFileBytes);
    if (!read) return SaveFileStatus::CannotRead;
    bytes = std::move(*read);
    return SaveFileStatus::Ok;
}

}  // namespace halvo
