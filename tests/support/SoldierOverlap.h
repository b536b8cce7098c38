#pragma once

// Living soldiers standing inside each other: pairs whose capsules, seen from above, overlap by more than
// an allowance (a soldier brushing past another may dip into it for a moment). Header-only.

#include <algorithm>
#include <cmath>
#include <glm/vec3.hpp>
#include <vector>

#include "halvo/sim/Unit.h"

namespace testsupport {

// How deep two capsules may overlap and still count as standing apart.
inline constexpr float kSoldierOverlapAllowance = 0.1f;

inline glm::vec3 soldierPosition(const halvo::Unit& unit) {
    return glm::vec3((*unit.transform()->getWorldMatrix())[3]);
}

// The living soldiers' pairs closer than two capsule radii less the allowance.
inline int overlappingSoldiers(const std::vector<halvo::Unit*>& units, float allowance = kSoldierOverlapAllowance) {
    std::vector<glm::vec3> at;
    for (const halvo::Unit* unit : units) {
        if (unit->alive() && unit->transform() != nullptr) at.push_back(soldierPosition(*unit));
    }
    // Swept along x: only those within reach on x are compared.
    std::sort(at.begin(), at.end(), [](const glm::vec3& a, const glm::vec3& b) { return a.x < b.x; });
    const float reach = 2.0f * halvo::Human::kCapsuleRadius - allowance;
    int pairs = 0;
    for (size_t a = 0; a < at.size(); ++a) {
        for (size_t b = a + 1; b < at.size() && at[b].x - at[a].x < reach; ++b) {
            const float dx = at[b].x - at[a].x, dz = at[b].z - at[a].z;
            pairs += dx * dx + dz * dz < reach * reach ? 1 : 0;
        }
    }
    return pairs;
}

}  // namespace testsupport
