#pragma once

// 4 × 4 float matrices in column-major order (element [column * 4 + row]), as views and draws hand them
// to the kit.

#include <array>

namespace kit::detail {

using Mat4 = std::array<float, 16>;

inline constexpr Mat4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// a × b.
Mat4 mul(const float* a, const float* b);
// The inverse of m; the identity for a singular matrix.
Mat4 inverse(const float* m);

}  // namespace kit::detail
