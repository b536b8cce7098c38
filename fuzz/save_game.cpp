// Saved games from untrusted bytes: reading must fail cleanly or give a game that writes back to the
// same bytes, since the reader accepts only what the writer makes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "halvo/game/SaveGame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    halvo::SavedGame game;
    const std::span<const uint8_t> file(bytes, size);
    if (halvo::decodeSavedGame(file, game) != orvel::SaveFileStatus::Ok) return 0;
    const std::vector<uint8_t> written = halvo::encodeSavedGame(game);
    halvo::SavedGame again;
    if (halvo::decodeSavedGame(written, again) != orvel::SaveFileStatus::Ok) std::abort();
    if (halvo::encodeSavedGame(again) != written) std::abort();
    return 0;
}
