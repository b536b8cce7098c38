// The game's meshes as the mesh compiler wrote them: front faces the engine keeps, and the sizes the
// game relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include "orvel/assets/Material.h"
#include "orvel/assets/Mesh.h"

namespace {

const std::filesystem::path kMeshDir = std::filesystem::path(HALVO_GAME_DIR) / "meshes";

glm::vec3 vec3At(const uint8_t* vertex, uint16_t offset) {
    glm::vec3 v;
    std::memcpy(&v, vertex + offset, sizeof(v));
    return v;
}

}  // namespace

// The engine draws clockwise triangles as fronts in its left-handed world: the corners' cross product
// (b − a) × (c − a) then points out of the front face, the same way as the stored normals.
TEST(MeshCompiler, EveryTriangleIsWoundLikeItsNormals) {
    for (const char* name : {"Soldier", "CartoonTree1Blend"}) {
        SCOPED_TRACE(name);
        orvel::Mesh mesh(true);
        ASSERT_TRUE(mesh.loadFromFile(kMeshDir / (std::string(name) + ".bin")));
        const auto contents = mesh.contents();
        ASSERT_TRUE(contents->layout.has(kit::Attrib::Position));
        ASSERT_TRUE(contents->layout.has(kit::Attrib::Normal));
        const uint16_t stride = contents->layout.stride();
        const uint16_t positionOffset = contents->layout.offset(kit::Attrib::Position);
        const uint16_t normalOffset = contents->layout.offset(kit::Attrib::Normal);
        size_t triangles = 0, against = 0;
        for (const orvel::MeshGroup& group : contents->groups) {
            ASSERT_TRUE(group.vertexCopy && group.indexCopy);
            const uint8_t* vertices = group.vertexCopy->data();
            const auto* indices = reinterpret_cast<const uint16_t*>(group.indexCopy->data());
            for (uint32_t i = 0; i + 2 < group.indexCount; i += 3) {
                glm::vec3 corners[3], normal(0.0f);
                for (int k = 0; k < 3; ++k) {
                    const uint8_t* vertex = vertices + size_t(indices[i + k]) * stride;
                    corners[k] = vec3At(vertex, positionOffset);
                    normal += vec3At(vertex, normalOffset);
                }
                const glm::vec3 face = glm::cross(corners[1] - corners[0], corners[2] - corners[0]);
                if (glm::length(face) < 1e-9f) continue;  // degenerate: no winding
                ++triangles;
                if (glm::dot(face, normal) <= 0.0f) ++against;
            }
        }
        EXPECT_GT(triangles, 100u);
        EXPECT_EQ(against, 0u) << "of " << triangles << " triangles";
    }
}

TEST(MeshCompiler, TheSoldierStandsOnTheGroundAtAHumanHeight) {
    orvel::Mesh mesh(true);
    ASSERT_TRUE(mesh.loadFromFile(kMeshDir / "Soldier.bin"));
    const orvel::MeshBounds bounds = mesh.bounds();
    EXPECT_NEAR(bounds[1], 0.0f, 1e-4f) << "feet at y = 0";
    EXPECT_GE(bounds[4], 1.6f);
    EXPECT_LE(bounds[4], 1.8f);
}

// Each part of the game's meshes is drawn with the material it names: a name the data has no material
// for would draw that part plain and log an error at every start.
TEST(MeshCompiler, EveryPartNamesAMaterialOfTheGamesData) {
    const std::filesystem::path materials = std::filesystem::path(HALVO_GAME_DIR) / "materials";
    for (const char* name : {"Soldier", "CartoonTree1Blend"}) {
        SCOPED_TRACE(name);
        orvel::Mesh mesh(false);
        ASSERT_TRUE(mesh.loadFromFile(kMeshDir / (std::string(name) + ".bin")));
        size_t parts = 0;
        for (const orvel::MeshGroup& group : mesh.contents()->groups) {
            for (const orvel::MeshPrimitive& part : group.primitives) {
                ++parts;
                orvel::LoadStatus status;
                const auto material = orvel::readMaterialFile(materials / (part.materialName + ".xml"), &status);
                EXPECT_TRUE(material && material->kind == orvel::kMaterialMetallicRoughness)
                    << part.materialName << ": " << status.reason();
            }
        }
        EXPECT_GT(parts, 1u) << "a part per material of the model";
    }
}
