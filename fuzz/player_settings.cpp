// The player's settings file from untrusted bytes: reading must refuse it cleanly or give settings
// that write a file which reads back as the same settings, and writes again the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "halvo/view/PlayerSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string why;
    const std::optional<halvo::PlayerSettings> read =
        halvo::parsePlayerSettings(std::string_view(reinterpret_cast<const char*>(data), size), why);
    if (!read) return 0;
    const std::string written = halvo::formatPlayerSettings(*read);
    const std::optional<halvo::PlayerSettings> again = halvo::parsePlayerSettings(written, why);
    if (!again || !(*again == *read)) std::abort();
    if (halvo::formatPlayerSettings(*again) != written) std::abort();
    return 0;
}
