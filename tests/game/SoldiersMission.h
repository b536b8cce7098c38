#pragma once

// A mission script that puts soldiers at given places of the default terrain, in this order.
// Header-only.

#include <glm/vec3.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

inline std::string soldiersMission(const std::vector<glm::vec3>& at) {
    std::ostringstream s;
    s << "void LoadMission() {\n";
    for (const glm::vec3& p : at) {
        s << "    Human().setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, " << p.x << ", " << p.y << ", "
          << p.z << ", 1));\n";
    }
    s << "}\n";
    return s.str();
}

}  // namespace testsupport
