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

// Two armies of the same size across the middle of the field, for battles: each `columns` wide and
// `rows` deep, soldiers `spacing` apart, GoodGuys on the left (-x) and BadGuys on the right, `apart`
// units from each other. The first half made are the GoodGuys.
struct Armies {
    int columns = 20, rows = 50;
    float spacing = 0.8f, apart = 11.0f;
    constexpr int soldiersEach() const { return columns * rows; }
};

inline std::string armiesMission(const Armies& armies) {
    const int each = armies.soldiersEach();
    std::ostringstream s;
    s << "void LoadMission() {\n"
      << "    for (int i = 0; i < " << 2 * each << "; ++i) {\n"
      << "        bool good = i < " << each << ";\n"
      << "        int k = i % " << each << ";\n"
      << "        float x = " << armies.apart * 0.5f << " + float(k % " << armies.columns << ") * " << armies.spacing
      << ";\n"
      << "        float z = -20.0 + float(k / " << armies.columns << ") * " << armies.spacing << ";\n"
      << "        Human@ h = Human(good ? UnitFaction::GoodGuys : UnitFaction::BadGuys);\n"
      << "        h.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, good ? -x : x, 1.0, z, 1));\n"
      << "    }\n"
      << "}\n";
    return s.str();
}

}  // namespace testsupport
