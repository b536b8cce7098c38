// Saved games from untrusted bytes: reading must fail cleanly or give a game that writes back to the
// same bytes, since the reader accepts only what the writer makes. A changed byte almost never leaves
// the checksum right, so each input is read a second time with its checksum (and payload size) made
// right: the records behind the container are then read too, whatever the fuzzer changed in them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "halvo/save/SaveGame.h"

namespace {

void readAndWriteBack(std::span<const uint8_t> file) {
    halvo::SavedGame game;
    if (halvo::decodeSavedGame(file, game) != orvel::SaveFileStatus::Ok) return;
    const std::vector<uint8_t> written = halvo::encodeSavedGame(game);
    halvo::SavedGame again;
    if (halvo::decodeSavedGame(written, again) != orvel::SaveFileStatus::Ok) std::abort();
    if (halvo::encodeSavedGame(again) != written) std::abort();
}

// `bytes` packed again from the version, mission name and payload its header gives; empty when the
// header does not parse. The magic number stays as it was.
std::vector<uint8_t> withRightChecksum(std::span<const uint8_t> bytes) {
    orvel::ByteReader in(bytes);
    uint32_t magic = 0, version = 0;
    std::string mission;
    uint64_t payloadSize = 0, checksum = 0;
    if (!in.u32(magic) || !in.u32(version) || !in.text(mission, orvel::kMaxSaveMissionName) || !in.u64(payloadSize) ||
        !in.u64(checksum)) {
        return {};
    }
    std::vector<uint8_t> packed = orvel::packSaveFile(version, mission, bytes.subspan(bytes.size() - in.remaining()));
    std::memcpy(packed.data(), &magic, sizeof magic);
    return packed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::span<const uint8_t> file(bytes, size);
    readAndWriteBack(file);
    const std::vector<uint8_t> fixed = withRightChecksum(file);
    if (!fixed.empty() && fixed != std::vector<uint8_t>(file.begin(), file.end())) readAndWriteBack(fixed);
    return 0;
}
