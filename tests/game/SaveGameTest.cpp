// The saved game's reader on its own: what a load may allocate is bounded by the bytes of the file and
// by a total, whatever the file's counts claim.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "halvo/game/SaveGame.h"
#include "support/AllocationPeak.h"

namespace {

using halvo::SavedGame;
using halvo::SavedValue;
using orvel::SaveFileStatus;

// A game whose one global is an array of `count` nulls: a byte each in the file, a whole SavedValue
// each in memory, the most memory a writer's record asks for per byte.
std::vector<uint8_t> nullsFile(size_t count) {
    SavedGame game;
    game.mission = "nulls";
    halvo::SavedGlobal global{"nulls", "array<Human@>", SavedValue{}};
    global.value.kind = SavedValue::Kind::Array;
    global.value.elements.resize(count);
    game.globals.push_back(std::move(global));
    return halvo::encodeSavedGame(game);
}

// A game of `count` globals, each with an empty name and declaration and a null value: nine bytes in
// the file, a whole SavedGlobal in memory.
std::vector<uint8_t> emptyGlobalsFile(size_t count) {
    orvel::ByteWriter payload;
    payload.f64(0.0);
    payload.text("");
    for (int i = 0; i < 16; ++i) payload.f32(i % 5 == 0 ? 1.0f : 0.0f);
    payload.u32(0);  // selection
    payload.u32(0);  // squad
    payload.u32(0);  // objects
    payload.u32(uint32_t(count));
    for (size_t i = 0; i < count; ++i) {
        payload.text("");
        payload.text("");
        payload.u8(uint8_t(SavedValue::Kind::Null));
    }
    return orvel::packSaveFile(halvo::kSaveFormatVersion, "globals", payload.bytes());
}

struct Bound {
    const char* name;
    std::function<std::vector<uint8_t>()> file;
    SaveFileStatus status;
};

const Bound kBounds[] = {
    // Read in full: room for exactly the elements the file holds, none for a doubling vector.
    Bound{"nulls_within_the_bound", [] { return nullsFile(100000); }, SaveFileStatus::Ok},
    // Twice the total: refused before the elements are made.
    Bound{"nulls_beyond_the_total", [] { return nullsFile(2 * halvo::kMaxDecodedSaveBytes / sizeof(SavedValue)); },
          SaveFileStatus::TooLarge},
    Bound{"globals_beyond_the_total",
          [] { return emptyGlobalsFile(2 * halvo::kMaxDecodedSaveBytes / sizeof(halvo::SavedGlobal)); },
          SaveFileStatus::TooLarge},
};

class DecodeBounds : public testing::TestWithParam<Bound> {};

TEST_P(DecodeBounds, ALoadAllocatesNoMoreThanItsFileAllowsAndNeverMoreThanTheTotal) {
    if (!testsupport::AllocationPeak::available()) GTEST_SKIP() << "allocations are counted under ASan only";
    const std::vector<uint8_t> file = GetParam().file();
    SavedGame game;
    SaveFileStatus status = SaveFileStatus::Ok;
    size_t peak = 0;
    {
        const testsupport::AllocationPeak measured;
        status = halvo::decodeSavedGame(file, game);
        peak = measured.bytes();
    }
    EXPECT_EQ(status, GetParam().status) << orvel::saveFileStatusText(status);
    // Besides the decoded game, the reader holds a copy of the payload.
    const size_t bound = std::min(halvo::kMaxDecodedBytesPerFileByte * file.size(), halvo::kMaxDecodedSaveBytes);
    EXPECT_LE(peak, bound + file.size()) << "a file of " << file.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Files, DecodeBounds, testing::ValuesIn(kBounds),
                         [](const testing::TestParamInfo<Bound>& param) { return std::string(param.param.name); });

}  // namespace
