// Replays from untrusted bytes: reading must fail cleanly or give a replay that writes back to a file
// that reads as the same replay, and writes again to the very same bytes. Record sizes are rewritten
// to fit what follows them now and then, so that the fuzzer's changes reach the records' contents
// rather than only cutting the file short.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "halvo/replay/ReplayFormat.h"

namespace {

void readAndWriteBack(std::span<const uint8_t> file) {
    halvo::Replay replay;
    if (halvo::decodeReplay(file, replay) != orvel::SaveFileStatus::Ok) return;
    const std::vector<uint8_t> written = halvo::encodeReplay(replay);
    halvo::Replay again;
    if (halvo::decodeReplay(written, again) != orvel::SaveFileStatus::Ok) std::abort();
    if (halvo::encodeReplay(again) != written) std::abort();
    if (again.header != replay.header || again.ticks != replay.ticks || again.hashes != replay.hashes ||
        again.snapshots != replay.snapshots || again.end != replay.end) {
        std::abort();
    }
}

// The last record's size set to what is left after its header, so that a file whose tail the fuzzer
// grew or shrank is read as whole records.
std::vector<uint8_t> withLastSizeFitted(std::span<const uint8_t> bytes) {
    size_t at = halvo::kReplayFileHeaderBytes;
    std::vector<uint8_t> fitted(bytes.begin(), bytes.end());
    while (at + halvo::kReplayRecordHeaderBytes <= fitted.size()) {
        const size_t size = size_t(fitted[at + 1]) | size_t(fitted[at + 2]) << 8 | size_t(fitted[at + 3]) << 16 |
                            size_t(fitted[at + 4]) << 24;
        const size_t left = fitted.size() - at - halvo::kReplayRecordHeaderBytes;
        if (size >= left) {
            for (int i = 0; i < 4; ++i) fitted[at + 1 + size_t(i)] = uint8_t(left >> (8 * i));
            return fitted;
        }
        at += halvo::kReplayRecordHeaderBytes + size;
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::span<const uint8_t> file(bytes, size);
    readAndWriteBack(file);
    const std::vector<uint8_t> fitted = withLastSizeFitted(file);
    if (!fitted.empty()) readAndWriteBack(fitted);
    return 0;
}
