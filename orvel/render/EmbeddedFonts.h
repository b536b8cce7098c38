#pragma once

#include <cstddef>
#include <cstdint>

namespace orvel {

struct EmbeddedFile {
    const uint8_t* data;
    size_t size;
};

// DejaVu Sans and DejaVu Sans Mono.
EmbeddedFile embeddedSansFont();
EmbeddedFile embeddedMonoFont();

}  // namespace orvel
