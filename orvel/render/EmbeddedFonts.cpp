// The developer UI's two TrueType faces, embedded at build time.
#include "orvel/render/EmbeddedFonts.h"

// Places the file's bytes in read-only data between two global labels. The final zero byte sits
// behind the `_end` label, so it is not part of the size.
#define ORVEL_EMBED_FILE(symbol, path)      \
    asm(".pushsection .rodata\n"            \
        ".global " #symbol                  \
        "\n"                                \
        ".balign 16\n" #symbol              \
        ":\n"                               \
        ".incbin \"" path                   \
        "\"\n"                              \
        ".global " #symbol "_end\n" #symbol \
        "_end:\n"                           \
        ".byte 0\n"                         \
        ".popsection\n")

ORVEL_EMBED_FILE(orvel_font_sans, ORVEL_FONT_SANS_PATH);
ORVEL_EMBED_FILE(orvel_font_mono, ORVEL_FONT_MONO_PATH);

// C linkage keeps these names unmangled, so they match the assembler labels above.
extern "C" const uint8_t orvel_font_sans[];
extern "C" const uint8_t orvel_font_sans_end[];
extern "C" const uint8_t orvel_font_mono[];
extern "C" const uint8_t orvel_font_mono_end[];

namespace orvel {

// The distance between the labels is the file's length: labels at 4096 and 5096 give 1000 bytes.
EmbeddedFile embeddedSansFont() { return {orvel_font_sans, size_t(orvel_font_sans_end - orvel_font_sans)}; }
EmbeddedFile embeddedMonoFont() { return {orvel_font_mono, size_t(orvel_font_mono_end - orvel_font_mono)}; }

}  // namespace orvel
