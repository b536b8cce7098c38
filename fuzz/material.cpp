// Feeds arbitrary bytes to the material reader: it must never crash, hang or leak.
#include <cstddef>
#include <cstdint>

#include "orvel/assets/Material.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvel::readMaterial(reinterpret_cast<const char*>(data), size);
    return 0;
}
