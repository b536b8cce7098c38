#pragma once

// Mission scripts that put soldiers at given places of the default terrain, in this order.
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

// A soldier of a side ("GoodGuys" or "BadGuys") at a place.
struct PlacedSoldier {
    glm::vec3 at;
    std::string faction = "GoodGuys";
};

// The same with each soldier's side; `more` is added to the script after LoadMission.
inline std::string soldiersMission(const std::vector<PlacedSoldier>& soldiers, const std::string& more = "") {
    std::ostringstream s;
    s << "void LoadMission() {\n";
    for (const PlacedSoldier& p : soldiers) {
        s << "    Human(UnitFaction::" << p.faction
          << ").setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, " << p.at.x << ", " << p.at.y << ", "
          << p.at.z << ", 1));\n";
    }
    s << "}\n" << more;
    return s.str();
}

}  // namespace testsupport
