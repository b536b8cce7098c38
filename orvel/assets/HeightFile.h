#pragma once

// Height files: a square grid of byte height samples, one row of `side` samples after another (row z,
// then column x). Two forms, told apart by the file name's extension (case-sensitively):
//   ".raw"  the samples alone: exactly side × side bytes.
//   ".hff"  at least 64 bytes: a header (little-endian) whose bytes 0 to 13 are not interpreted, then the
//           data offset (u16 at 14), width and height (u32 at 16 and 20, both `side`), bytes 24 and 25
//           (1 and 0) and the u16 at 38 (0); the samples start at the data offset.
//
// Threading: no state of its own; one reader per thread.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "orvel/core/LoadStatus.h"

namespace orvel {

class FileReader;

enum class HeightFileFormat : uint8_t { Raw, Hff, Unknown };

inline constexpr int64_t kHffMinimumSize = 64;
inline constexpr uint8_t kHffRequiredByte24 = 1;
inline constexpr uint8_t kHffRequiredByte25 = 0;
inline constexpr uint16_t kHffRequiredField38 = 0;

// The form `path` names by its extension; Unknown for any other extension.
HeightFileFormat heightFileFormat(const std::filesystem::path& path);

// Reads the side × side samples of `path` into `samples` (side² bytes, index z × side + x). Fails, saying
// why, when the file does not open, its size or header does not match, or it ends before the last
// sample; `samples` may then hold part of the file, so read into a buffer of your own and take it over
// on success. An Unknown format reads nothing and fails as WrongFormat; a grid of another side than
// `side` fails as Unsupported.
LoadStatus readHeightFile(FileReader& reader, const std::filesystem::path& path, uint32_t side,
                          std::span<uint8_t> samples);

// Reads a square height file of any side from 2 to `maxSide` samples into `samples` (resized to side²)
// and its side into `side`: a ".raw" file's side is the square root of its size, a ".hff" file's its
// header's width, which must equal its height (else Malformed). A side out of range fails as
// Unsupported, a ".raw" size that is no square as Malformed. On failure `samples` and `side` are left
// as they were.
LoadStatus readSquareHeightFile(FileReader& reader, const std::filesystem::path& path, uint32_t maxSide,
                                std::vector<uint8_t>& samples, uint32_t& side);

}  // namespace orvel
