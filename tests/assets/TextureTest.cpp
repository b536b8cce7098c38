/*
 * Builds DDS, PNG and JPEG files in memory and checks what parseImage() and readDds() make of
 * them: the format, the dimensions, the texels, or the reason for a refusal. DDS cases start as a
 * DdsDescription, which makeDds() joins with payload bytes into a file. The refusal tests also
 * watch memory: they reset the allocation probe right before the call and read its largest request
 * right after, so nothing else that allocates belongs between the two.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/KitTestSupport.h"
#include "orvel/assets/DdsReader.h"
#include "orvel/assets/Image.h"
#include "orvel/assets/Texture.h"
#include "orvel/core/Hash.h"
#include "orvel/core/TaskScheduler.h"
#include "support/TempDir.h"
#include "tests/assets/AllocationProbe.h"
#include "tests/assets/DdsBuilder.h"
#include "tests/assets/ImageFiles.h"

namespace fs = std::filesystem;
using namespace orvel;
using kit::TextureFormat;
using testsupport::DdsDescription;
using testsupport::fourCc;
using testsupport::fourCcDds;
using testsupport::jpeg;
using testsupport::makeDds;
using testsupport::pattern;
using testsupport::png;
using testsupport::writeFile;

namespace {

// ---- DDS reader ---------------------------------------------------------------------------------------

struct DdsCase {
    const char* name;
    DdsDescription description;
    // Bytes that follow the headers in the file. It differs from imageSize where texels are
    // expanded or a partial mip chain is dropped.
    size_t payload;
    TextureFormat format;
    // For a cube map, layers counts whole cubes and not faces: one cube has 1 layer, a cube array
    // of two has 2.
    uint16_t width, height, depth, layers;
    uint8_t mips;
    bool cube;
    size_t imageSize;
};

// Width, height and depth keep the defaults of DdsDescription, which the cases below expect to be
// 4×4×1. The masks are stored in the order red, green, blue, alpha.
DdsDescription masksDds(uint32_t bitCount, uint32_t flags, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    DdsDescription d;
    d.bitCount = bitCount;
    d.pfFlags = flags;
    d.masks[0] = r;
    d.masks[1] = g;
    d.masks[2] = b;
    d.masks[3] = a;
    return d;
}

// The default mip count of 0 goes into the header as it is; the cases that use it expect an image
// with one level.
DdsDescription dx10Dds(uint32_t width, uint32_t height, uint32_t dxgi, uint32_t arraySize = 1, uint32_t mips = 0) {
    DdsDescription d;
    d.width = width;
    d.height = height;
    d.dx10 = true;
    d.dxgiFormat = dxgi;
    d.arraySize = arraySize;
    d.mipCount = mips;
    return d;
}

// Flag bits of the DDS pixel format, combined with |: kRgb | kAlphaPixels is 0x41. Without
// kAlphaPixels a colour case expects opaque texels.
constexpr uint32_t kRgb = 0x40, kAlphaPixels = 0x1, kLuminance = 0x20000;

std::vector<DdsCase> ddsCases() {
    std::vector<DdsCase> cases;
    // 256×256 BC1 with its whole chain: 9 levels, 32768 + 8192 + … + 8 + 8 + 8 bytes.
    const size_t bc1Chain = 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8;
    // The chain adds up to 43704 bytes. Its last three levels, 4×4, 2×2 and 1×1, take 8 bytes each
    // because a BC1 level never gets smaller than one block.
    cases.push_back({"BC1 with mips", fourCcDds(256, 256, fourCc("DXT1"), 9), bc1Chain, TextureFormat::BC1, 256, 256, 1,
                     1, 9, false, bc1Chain});
    // Block sizes decide the payloads from here on: BC2, BC3 and BC5 take 16 bytes for 4×4 texels,
    // BC1 and BC4 take 8. So 8×8 in BC2 is 4 blocks, 64 bytes.
    cases.push_back({"BC2", fourCcDds(8, 8, fourCc("DXT3")), 64, TextureFormat::BC2, 8, 8, 1, 1, 1, false, 64});
    cases.push_back({"BC3", fourCcDds(8, 4, fourCc("DXT5")), 32, TextureFormat::BC3, 8, 4, 1, 1, 1, false, 32});
    cases.push_back({"BC4", fourCcDds(4, 4, fourCc("ATI1")), 8, TextureFormat::BC4, 4, 4, 1, 1, 1, false, 8});
    cases.push_back({"BC5", fourCcDds(4, 4, fourCc("ATI2")), 16, TextureFormat::BC5, 4, 4, 1, 1, 1, false, 16});
    // 5×3 BC1 covers 2×1 blocks.
    cases.push_back(
        {"BC1 of odd size", fourCcDds(5, 3, fourCc("DXT1")), 16, TextureFormat::BC1, 5, 3, 1, 1, 1, false, 16});
    // A chain that stops at 4×4 keeps only its top level.
    cases.push_back({"BC3 with a partial chain", fourCcDds(16, 16, fourCc("DXT5"), 3), 256 + 64 + 16,
                     TextureFormat::BC3, 16, 16, 1, 1, 1, false, 256});
    {
        // Each face has its full chain of 8×8, 4×4, 2×2 and 1×1: 32 + 8 + 8 + 8 = 56 bytes, and
        // 336 for the six faces.
        DdsDescription d = fourCcDds(8, 8, fourCc("DXT1"), 4);
        d.caps2 = testsupport::kCubeAllFaces;
        cases.push_back({"BC1 cube with mips", d, 6 * (32 + 8 + 8 + 8), TextureFormat::BC1, 8, 8, 1, 1, 4, true,
                         6 * (32 + 8 + 8 + 8)});
    }
    // Masks apply to a little-endian texel, so a red mask of 0xFF means that red is the first
    // byte. This layout and the next one match a kit format and are copied; the ones marked
    // "expanded" are rewritten as RGBA8.
    cases.push_back({"RGBA8 masks", masksDds(32, kRgb | kAlphaPixels, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), 64,
                     TextureFormat::RGBA8, 4, 4, 1, 1, 1, false, 64});
    cases.push_back({"BGRA8 masks", masksDds(32, kRgb | kAlphaPixels, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 64,
                     TextureFormat::BGRA8, 4, 4, 1, 1, 1, false, 64});
    cases.push_back({"BGRX expanded", masksDds(32, kRgb, 0xFF0000, 0xFF00, 0xFF, 0), 64, TextureFormat::RGBA8, 4, 4, 1,
                     1, 1, false, 64});
    // 16 texels of 3 bytes are 48 in the file and 64 in the image, so payload and imageSize part
    // here.
    cases.push_back({"RGB24 expanded", masksDds(24, kRgb, 0xFF0000, 0xFF00, 0xFF, 0), 48, TextureFormat::RGBA8, 4, 4, 1,
                     1, 1, false, 64});
    cases.push_back({"R5G6B5 expanded", masksDds(16, kRgb, 0xF800, 0x07E0, 0x001F, 0), 32, TextureFormat::RGBA8, 4, 4,
                     1, 1, 1, false, 64});
    cases.push_back({"L8", masksDds(8, kLuminance, 0xFF, 0, 0, 0), 16, TextureFormat::R8, 4, 4, 1, 1, 1, false, 16});
    cases.push_back({"L8A8 expanded", masksDds(16, kLuminance | kAlphaPixels, 0xFF, 0, 0, 0xFF00), 32,
                     TextureFormat::RGBA8, 4, 4, 1, 1, 1, false, 64});
    cases.push_back({"DX10 BC7", dx10Dds(8, 8, 98), 64, TextureFormat::BC7, 8, 8, 1, 1, 1, false, 64});
    // Each layer holds 4×2, 2×1 and 1×1 texels, 8 + 2 + 1 of 4 bytes, which is 44 bytes and 132
    // for three layers.
    cases.push_back({"DX10 RGBA8 array with mips", dx10Dds(4, 2, 28, 3, 3), 3 * (32 + 8 + 4), TextureFormat::RGBA8, 4,
                     2, 1, 3, 3, false, 3 * (32 + 8 + 4)});
    cases.push_back({"DX10 R8", dx10Dds(4, 4, 61), 16, TextureFormat::R8, 4, 4, 1, 1, 1, false, 16});
    // The image format has no separate sRGB value: this case expects plain BGRA8.
    cases.push_back({"DX10 BGRA8 sRGB", dx10Dds(2, 2, 91), 16, TextureFormat::BGRA8, 2, 2, 1, 1, 1, false, 16});
    cases.push_back({"DX10 RGBA16F", dx10Dds(2, 2, 10), 32, TextureFormat::RGBA16F, 2, 2, 1, 1, 1, false, 32});
    {
        // The array size of 2 counts cubes, so the payload is 2 cubes × 6 faces × one 8-byte block
        // = 96 bytes, and numLayers stays 2.
        DdsDescription d = dx10Dds(4, 4, 71, 2);
        d.miscFlag = 0x4;
        cases.push_back({"DX10 BC1 cube array", d, 2 * 6 * 8, TextureFormat::BC1, 4, 4, 1, 2, 1, true, 2 * 6 * 8});
    }
    {
        DdsDescription d = dx10Dds(4, 4, 28);
        d.dimension = 4;
        d.depth = 4;
        cases.push_back({"DX10 volume", d, 4 * 4 * 4 * 4, TextureFormat::RGBA8, 4, 4, 4, 1, 1, false, 256});
    }
    {
        // Depth halves along with width and height and stops at 1, so the levels hold 32, 4 and 1
        // texels: 37 × 4 = 148 bytes.
        DdsDescription d = masksDds(32, kRgb | kAlphaPixels, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
        d.depth = 2;
        d.caps2 = testsupport::kVolume;
        d.mipCount = 3;  // 4×4×2, 2×2×1, 1×1×1
        cases.push_back(
            {"volume with mips", d, 4 * (32 + 4 + 1), TextureFormat::RGBA8, 4, 4, 2, 1, 3, false, 4 * (32 + 4 + 1)});
    }
    return cases;
}

// Runs each case through parseImage(), which has to recognise the file as DDS by itself, and then
// through readDds() directly for the shortened file.
TEST(DdsReader, ReadsWhatRealFilesHold) {
    for (const DdsCase& c : ddsCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = makeDds(c.description, pattern(c.payload));
        const auto image = parseImage(file.data(), file.size());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->format, c.format);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(image->depth, c.depth);
        EXPECT_EQ(image->numLayers, c.layers);
        EXPECT_EQ(image->numMips, c.mips);
        EXPECT_EQ(image->cubeMap, c.cube);
        ASSERT_EQ(image->data.size(), c.imageSize);
        // What the kit needs for such a texture is exactly what the image holds.
        kit::TextureInfo info;
        kit::calcTextureSize(info, image->width, image->height, image->depth, image->cubeMap, image->hasMips(),
                             image->numLayers, image->format);
        EXPECT_EQ(info.storageSize, image->data.size());
        // RGBA8 is left out because equal sizes do not prove a plain copy there: "BGRX expanded"
        // has 64 bytes on both sides, yet its channels are reordered.
        if (c.payload == c.imageSize && image->format != TextureFormat::RGBA8) {
            EXPECT_EQ(image->data, pattern(c.payload)) << "copied as it is";
        }
        // One byte less is a truncated file.
        EXPECT_EQ(readDds(file.data(), file.size() - 1), nullptr);
    }
}

TEST(DdsReader, ExpandsBitMasksToRgba) {
    struct Case {
        const char* name;
        DdsDescription description;
        std::vector<uint8_t> texel;
        std::vector<uint8_t> rgba;
    };
    // Texels are listed in file order, low byte first. {0x00, 0xF8} reads as 0xF800, whose five
    // red bits are all set and widen to 255. {0x1F, 0x00} in A1R5G5B5 is full blue with its alpha
    // bit clear, hence alpha 0. Luminance is repeated in red, green and blue; a file with alpha
    // alone gets black.
    const Case cases[] = {
        {"BGRX", masksDds(32, kRgb, 0xFF0000, 0xFF00, 0xFF, 0), {10, 20, 30, 99}, {30, 20, 10, 255}},
        {"RGB24", masksDds(24, kRgb, 0xFF0000, 0xFF00, 0xFF, 0), {10, 20, 30}, {30, 20, 10, 255}},
        {"BGR24", masksDds(24, kRgb, 0xFF, 0xFF00, 0xFF0000, 0), {10, 20, 30}, {10, 20, 30, 255}},
        {"R5G6B5 white", masksDds(16, kRgb, 0xF800, 0x07E0, 0x001F, 0), {0xFF, 0xFF}, {255, 255, 255, 255}},
        {"R5G6B5 red", masksDds(16, kRgb, 0xF800, 0x07E0, 0x001F, 0), {0x00, 0xF8}, {255, 0, 0, 255}},
        {"A1R5G5B5", masksDds(16, kRgb | kAlphaPixels, 0x7C00, 0x03E0, 0x001F, 0x8000), {0x1F, 0x00}, {0, 0, 255, 0}},
        {"L8A8", masksDds(16, kLuminance | kAlphaPixels, 0xFF, 0, 0, 0xFF00), {77, 128}, {77, 77, 77, 128}},
        {"A8", masksDds(8, 0x2, 0, 0, 0, 0xFF), {200}, {0, 0, 0, 200}},
        {"DX10 BGRX", dx10Dds(4, 4, 88), {10, 20, 30, 99}, {30, 20, 10, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> payload;
        // One texel repeated 16 times fills the 4×4 image.
        for (int i = 0; i < 16; ++i) payload.insert(payload.end(), c.texel.begin(), c.texel.end());
        const std::vector<uint8_t> file = makeDds(c.description, payload);
        const auto image = readDds(file.data(), file.size());
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->format, TextureFormat::RGBA8);
        ASSERT_EQ(image->data.size(), 64u);
        // The last of the 16 texels, at bytes 60 to 63, is compared: a wrong step through the
        // source would have drifted by then.
        EXPECT_EQ(std::vector<uint8_t>(image->data.begin() + 60, image->data.end()), c.rgba);
    }
}

TEST(DdsReader, RefusesWhatItCannotTake) {
    struct Case {
        const char* name;
        DdsDescription description;
        size_t payload;
        LoadFailure reason;
    };
    std::vector<Case> cases;
    cases.push_back({"unknown FourCC", fourCcDds(4, 4, fourCc("ABCD")), 64, LoadFailure::Unsupported});
    cases.push_back({"zero width", fourCcDds(0, 4, fourCc("DXT1")), 64, LoadFailure::Malformed});
    // Only 64 bytes follow, far fewer than 20000×4 in BC1 needs, yet the expected reason is the
    // size: the dimensions are judged before the file's length.
    cases.push_back({"too wide", fourCcDds(20000, 4, fourCc("DXT1")), 64, LoadFailure::TooLarge});
    {
        DdsDescription d = fourCcDds(4, 4, fourCc("DXT1"));
        d.headerSize = 100;
        cases.push_back({"wrong header size", d, 64, LoadFailure::Malformed});
    }
    {
        DdsDescription d = fourCcDds(4, 4, fourCc("DXT1"));
        d.caps2 = 0x200 | 0x400;  // one face
        cases.push_back({"cube with missing faces", d, 64, LoadFailure::Unsupported});
    }
    {
        DdsDescription d = fourCcDds(8, 4, fourCc("DXT1"));
        d.caps2 = testsupport::kCubeAllFaces;
        // 6 × 16 bytes is all that six 8×4 faces need, so the shape is the only thing wrong with
        // this file.
        cases.push_back({"cube that is not square", d, 6 * 16, LoadFailure::Malformed});
    }
    cases.push_back({"unknown DXGI format", dx10Dds(4, 4, 200), 64, LoadFailure::Unsupported});
    cases.push_back({"no array layers", dx10Dds(4, 4, 28, 0), 64, LoadFailure::Malformed});
    // Four billion layers of 4×4 BC1 promised by a small file.
    cases.push_back({"huge array", dx10Dds(4, 4, 71, 0xFFFFFFFFu), 64, LoadFailure::TooLarge});
    // 2048 layers of 64 MiB make 128 GiB. Unlike the case above, the claim is accepted as a size
    // and fails against the 64 bytes present.
    cases.push_back({"huge array within the layer limit", dx10Dds(4096, 4096, 28, 2048), 64, LoadFailure::Truncated});
    // 64×64 in BC3 is 256 blocks, 4096 bytes, of which a quarter is there.
    cases.push_back({"truncated", fourCcDds(64, 64, fourCc("DXT5")), 1024, LoadFailure::Truncated});
    cases.push_back({"bit masks of 12 bits", masksDds(12, kRgb, 0xF00, 0xF0, 0xF, 0), 64, LoadFailure::Unsupported});
    cases.push_back({"no masks at all", masksDds(32, kRgb, 0, 0, 0, 0), 64, LoadFailure::Unsupported});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = makeDds(c.description, pattern(c.payload));
        // Reset comes after makeDds(), so the file's own buffer does not count towards the largest
        // request.
        testsupport::reset();
        LoadStatus status;
        EXPECT_EQ(readDds(file.data(), file.size(), &status), nullptr);
        EXPECT_EQ(status.failure(), c.reason) << status.reason();
        EXPECT_LT(testsupport::largestRequest(), size_t(1) << 16) << "nothing is allocated for a refused file";
    }
    const std::vector<uint8_t> notDds = pattern(300);
    LoadStatus status;
    EXPECT_EQ(readDds(notDds.data(), notDds.size(), &status), nullptr);
    EXPECT_EQ(status.failure(), LoadFailure::WrongFormat);
    EXPECT_EQ(parseImage(notDds.data(), notDds.size(), &status), nullptr);
    EXPECT_EQ(status.failure(), LoadFailure::WrongFormat) << "neither DDS nor PNG nor JPEG";
    // Empty input counts as cut short, not as an unknown format.
    EXPECT_EQ(parseImage(nullptr, 0, &status), nullptr);
    EXPECT_EQ(status.failure(), LoadFailure::Truncated);
}

// One-byte texels that become four: a file holding every texel it claims still decodes to more than
// an image may have. Refused before anything is allocated.
TEST(DdsReader, ABitMaskFileThatWouldGrowPastTheImageLimitIsRefused) {
    DdsDescription d = masksDds(8, 0x2, 0, 0, 0, 0xFF);  // A8
    d.width = 16384;
    d.height = 16384;
    d.caps2 = testsupport::kCubeAllFaces;
    // With an empty payload this is the start of the file only. Its length is added to the texels
    // below, so the size passed to readDds() covers everything the header claims and the refusal
    // cannot come from truncation.
    const std::vector<uint8_t> header = makeDds(d, {});
    const size_t size = header.size() + size_t(6) * 16384 * 16384;  // 1.5 GiB of texels, 6 GiB as RGBA8
    // Untouched pages of an anonymous mapping cost nothing.
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    // Only the start of the mapping is written; the texels stay untouched zero pages.
    std::memcpy(mapped, header.data(), header.size());
    testsupport::reset();
    EXPECT_EQ(readDds(mapped, size), nullptr);
    EXPECT_LT(testsupport::largestRequest(), size_t(1) << 16);
    ::munmap(mapped, size);
}

// A cube array with mips in a DX10 file makes the cuts fall in the headers as well as in different
// layers, faces and levels.
TEST(DdsReader, EveryPrefixOfAFileIsSafe) {
    DdsDescription d = dx10Dds(8, 8, 71, 2, 4);
    d.miscFlag = 0x4;
    const std::vector<uint8_t> file = makeDds(d, pattern(2 * 6 * (32 + 8 + 8 + 8)));
    for (size_t length = 0; length < file.size(); ++length) {
        // Each prefix gets a buffer of exactly its length, so a memory checker can catch a read
        // past the end, which would go unnoticed inside the full file.
        const std::vector<uint8_t> prefix(file.begin(), file.begin() + std::ptrdiff_t(length));
        ASSERT_EQ(readDds(prefix.data(), prefix.size()), nullptr) << length;
    }
    // The whole file loads, which shows that the prefixes were refused for their length alone.
    ASSERT_NE(readDds(file.data(), file.size()), nullptr);
}

// ---- PNG and JPEG -------------------------------------------------------------------------------------

// A PNG of a few dozen bytes whose header claims 16384 × 16384: nothing is allocated for the claim.
TEST(ImageDecoding, APngClaimingMoreThanItCanHoldIsRefusedBeforeDecoding) {
    if (!testsupport::seesMalloc()) GTEST_SKIP() << "the decoder's malloc is seen only in sanitizer builds";
    std::vector<uint8_t> file = png(1, 1, 4, {1, 2, 3, 4});
    // The header chunk's width and height (the decoder does not check the chunk's checksum).
    const uint8_t claimed[8] = {0, 0, 0x40, 0, 0, 0, 0x40, 0};
    // Offset 16 skips the 8-byte signature and the chunk's length and type, 4 bytes each. Width
    // and height follow in big-endian order: 0, 0, 0x40, 0 is 0x4000 = 16384. As RGBA8 that would
    // be 1 GiB.
    std::memcpy(file.data() + 16, claimed, sizeof(claimed));
    testsupport::reset();
    EXPECT_EQ(parseImage(file.data(), file.size()), nullptr);
    EXPECT_LT(testsupport::largestRequest(), size_t(1) << 20);
}

// The decoded image is RGBA8 whatever the source has: four channels pass unchanged, grey is spread
// over three channels, and missing alpha becomes 255.
TEST(ImageDecoding, PngAndJpegBecomeRgba8) {
    const std::vector<uint8_t> rgba = {255, 0,  0,  255, 0,  255, 0,  128, 0,  0,   255, 0,
                                       10,  20, 30, 40,  50, 60,  70, 80,  90, 100, 110, 120};
    const std::vector<uint8_t> pngFile = png(3, 2, 4, rgba);
    const auto fromPng = parseImage(pngFile.data(), pngFile.size());
    ASSERT_NE(fromPng, nullptr);
    EXPECT_EQ(fromPng->format, TextureFormat::RGBA8);
    EXPECT_EQ(fromPng->width, 3);
    EXPECT_EQ(fromPng->height, 2);
    EXPECT_EQ(fromPng->data, rgba);
    EXPECT_EQ(fromPng->orientation, 0);

    const std::vector<uint8_t> grey = png(2, 1, 1, {7, 200});
    const auto fromGrey = parseImage(grey.data(), grey.size());
    ASSERT_NE(fromGrey, nullptr);
    EXPECT_EQ(fromGrey->data, (std::vector<uint8_t>{7, 7, 7, 255, 200, 200, 200, 255}));

    std::vector<uint8_t> rgb(16 * 8 * 3);
    // One flat colour leaves no edges for the lossy compression to blur, so the first texel can be
    // compared within a small tolerance.
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 200;
        rgb[i + 1] = 100;
        rgb[i + 2] = 50;
    }
    const std::vector<uint8_t> jpegFile = jpeg(16, 8, rgb);
    const auto fromJpeg = parseImage(jpegFile.data(), jpegFile.size());
    ASSERT_NE(fromJpeg, nullptr);
    EXPECT_EQ(fromJpeg->format, TextureFormat::RGBA8);
    EXPECT_EQ(fromJpeg->width, 16);
    EXPECT_EQ(fromJpeg->height, 8);
    ASSERT_EQ(fromJpeg->data.size(), 16u * 8 * 4);
    EXPECT_NEAR(fromJpeg->data[0], 200, 6);
    EXPECT_NEAR(fromJpeg->data[1], 100, 6);
    EXPECT_NEAR(fromJpeg->data[2], 50, 6);
    EXPECT_EQ(fromJpeg->data[3], 255);

    // Cut short, or claiming a size beyond the limit: refused before decoding.
    const std::vector<uint8_t> cut(pngFile.begin(), pngFile.begin() + 40);
    // 40 bytes hold the signature and the complete header chunk, 8 + 25 = 33, so the dimensions
    // are readable and the image data is what is missing.
    EXPECT_EQ(parseImage(cut.data(), cut.size()), nullptr);
    std::vector<uint8_t> huge = pngFile;
    huge[16] = 0x00;  // IHDR width, big-endian: 0x00FFFFFF
    huge[17] = 0xFF;
    huge[18] = 0xFF;
    huge[19] = 0xFF;
    // The limit of 1 MiB leaves room for small working buffers but not for an image of the claimed
    // width of 16777215.
    testsupport::reset();
    EXPECT_EQ(parseImage(huge.data(), huge.size()), nullptr);
    EXPECT_LT(testsupport::largestRequest(), size_t(1) << 20);
}

}  // namespace
