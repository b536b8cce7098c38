// The navigation mesh made from the terrain: the rebuild behind "Rebuild navigation mesh" and the mesh
// the build bakes for a fresh working directory.
#include <gtest/gtest.h>

#include "halvo/resources/NavigationMeshManager.h"
#include "halvo/sim/NavigationRebuild.h"
#include "halvo/sim/Terrain.h"
#include "orvel/core/FileIO.h"
#include "orvel/navigation/NavigationMeshGeometry.h"
#include "support/CapturedLog.h"
#include "support/TempDir.h"
#include "tests/navigation/NavigationTestSupport.h"

using halvo::NavigationMeshManager;
using halvo::Terrain;

namespace {

// The game directory comes from the HALVO_GAME_DIR macro, so the tests on the default terrain need
// a directory that already holds terrains/default/default.hff. They only read from it, and the
// meshes they build are saved into temporary directories.
const std::filesystem::path kGameDir = HALVO_GAME_DIR;
const std::filesystem::path kDefaultTerrain = kGameDir / "terrains" / "default" / "default.hff";

// Each call loads the height file again, so no two callers share a terrain. ASSERT_TRUE cannot be
// used in a function that returns a value, so a failed load is recorded as a failure and the
// terrain is still returned.
std::unique_ptr<Terrain> defaultTerrain() {
    auto terrain = std::make_unique<Terrain>(halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, nullptr);
    orvel::FileReader reader;
    EXPECT_TRUE(terrain->load(reader, kDefaultTerrain));
    return terrain;
}

// A flat square's mesh saved as the default terrain's humans' mesh under `terrains`; its file.
std::filesystem::path saveFlatDefaultMesh(const std::filesystem::path& terrains, orvel::NavigationMeshGeometry& flat) {
    // The folder and file name must match the name "default/humans" that the tests ask a manager
    // for, since the manager finds the file by that name under its search path.
    const std::filesystem::path file = terrains / "default" / "humans.navmesh";
    std::filesystem::create_directories(file.parent_path());
    EXPECT_TRUE(testsupport::build(flat, testsupport::flatSquare()));
    EXPECT_TRUE(flat.save(file));
    return file;
}

std::shared_ptr<NavigationMeshManager> managerOn(const std::filesystem::path& terrains) {
    // No scheduler: loads run at once.
    auto manager = std::make_shared<NavigationMeshManager>(nullptr);
    // The path has to be added before the first get(): with no scheduler the load happens at once,
    // which is also why the tests can read value() straight after get().
    manager->addSearchPath(terrains);
    return manager;
}

TEST(BakedNavigationMesh, LoadsAndCarriesAPathAcrossTheDefaultTerrainCornerToCorner) {
    auto manager = managerOn(kGameDir / "terrains");
    auto resource = manager->get("default/humans");
    const std::shared_ptr<orvel::NavigationMeshGeometry> geometry = resource->value();
    ASSERT_NE(geometry, nullptr) << "the build should have baked terrains/default/humans.navmesh";

    struct Case {
        glm::vec3 start, end;
    };
    // The two cases run along both diagonals, (-20, -20) to (20, 20) and (20, -20) to (-20, 20).
    // The height of 1 is only a rough one, so the checks below compare x and z and leave y out.
    for (const Case& c :
         {Case{{-20.0f, 1.0f, -20.0f}, {20.0f, 1.0f, 20.0f}}, Case{{20.0f, 1.0f, -20.0f}, {-20.0f, 1.0f, 20.0f}}}) {
        orvel::NavigationPath path;
        orvel::findPath(path, *geometry, c.start, c.end);
        // This has to stop the test, because the lines below index the first and the last point,
        // and a path of a single point would leave the loop over the steps with nothing to check.
        ASSERT_GT(path.pointCount, 1);
        const glm::vec3 first = path.points[0];
        const glm::vec3 last = path.points[size_t(path.pointCount - 1)];
        EXPECT_LT(glm::length(glm::vec2(first.x - c.start.x, first.z - c.start.z)), 0.5f);
        EXPECT_LT(glm::length(glm::vec2(last.x - c.end.x, last.z - c.end.z)), 0.5f);
        // Points follow each other in steps of at most 0.05 units horizontally.
        for (int i = 1; i < path.pointCount; ++i) {
            const glm::vec3 step = path.points[size_t(i)] - path.points[size_t(i - 1)];
            // Height is left out because a step up a slope is longer in space than on the ground,
            // and 1e-4 allows for float rounding. The assertion ends the test at the first long
            // step instead of reporting one failure for each point.
            ASSERT_LE(glm::length(glm::vec2(step.x, step.z)), orvel::kNavigationPathStep + 1e-4f) << i;
        }
    }
}

// The two meshes are compared byte by byte, so the build must give the same result on every run.
// Changing the heights or the build's parameters without baking the mesh again makes this fail.
// The rebuild saves to a temporary directory to keep the baked file as it is.
TEST(BakedNavigationMesh, IsWhatTheGamesRebuildMakesOfTheDefaultTerrain) {
    auto manager = managerOn(kGameDir / "terrains");
    const std::shared_ptr<orvel::NavigationMeshGeometry> baked = manager->get("default/humans")->value();
    ASSERT_NE(baked, nullptr);
    testsupport::TempDir directory;
    orvel::NavigationMeshGeometry rebuilt;
    ASSERT_TRUE(halvo::rebuildNavigationMesh(*defaultTerrain(), rebuilt, directory.path() / "humans.navmesh"));
    EXPECT_EQ(testsupport::tileBytes(rebuilt), testsupport::tileBytes(*baked));
}

TEST(NavigationRebuild, ATerrainOfOneTileKeepsItsSingleTileAndALargerOneIsTiled) {
    struct Case {
        const char* what;
        std::array<float, 6> bounds;
        bool tiled;
    };
    // Bounds are the minimum x, y, z and then the maximum x, y, z. A side of exactly 64 still
    // makes a single tile, while 32.5 + 32.5 = 65 is tiled, and one long side is enough: 10 by 100
    // is tiled too.
    const Case cases[] = {
        {"the default terrain", defaultTerrain()->bounds(), false},
        {"64 units", {-32.0f, 0.0f, -32.0f, 32.0f, 2.0f, 32.0f}, false},
        {"wider than a tile", {-32.5f, 0.0f, -10.0f, 32.5f, 2.0f, 10.0f}, true},
        {"deeper than a tile", {0.0f, 0.0f, 0.0f, 10.0f, 2.0f, 100.0f}, true},
        {"1,024 units", {-512.0f, 0.0f, -512.0f, 512.0f, 40.0f, 512.0f}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(halvo::tiledNavigationFor(c.bounds), c.tiled) << c.what;

    // An edit of the default terrain builds its one tile again, as the whole rebuild does.
    testsupport::TempDir directory;
    orvel::NavigationMeshGeometry whole, edited;
    ASSERT_TRUE(halvo::rebuildNavigationMesh(*defaultTerrain(), whole, directory.path() / "whole.navmesh"));
    // The edited area runs from -2 to 2 on both axes and the result is the number of tiles built.
    // As `edited` starts without a mesh, its bytes can equal the whole rebuild's only if this one
    // tile covers the entire terrain.
    EXPECT_EQ(halvo::rebuildNavigationTiles(*defaultTerrain(), edited, directory.path() / "edited.navmesh", -2.0f,
                                            -2.0f, 2.0f, 2.0f),
              1);
    EXPECT_FALSE(edited.data()->tiled());
    EXPECT_EQ(testsupport::tileBytes(edited), testsupport::tileBytes(whole));
}

TEST(NavigationRebuild, DoesNothingWhileTheResourceHoldsNoGeometry) {
    testsupport::TempDir directory;
    auto manager = managerOn(directory.path() / "terrains");
    auto resource = manager->get("default/humans");
    // The search path names a folder that was never created, so get() hands out a resource whose
    // value is null. The rebuild must then return false and leave no file behind.
    ASSERT_EQ(resource->value(), nullptr);
    EXPECT_FALSE(halvo::rebuildNavigationMesh(*defaultTerrain(), resource));
    EXPECT_FALSE(std::filesystem::exists(manager->filePath(resource)));
}

TEST(NavigationRebuild, ReplacesTheHeldMeshAndSavesItWhereTheManagerLoadsIt) {
    testsupport::TempDir directory;
    orvel::NavigationMeshGeometry flat;
    const std::filesystem::path file = saveFlatDefaultMesh(directory.path() / "terrains", flat);

    auto manager = managerOn(directory.path() / "terrains");
    auto resource = manager->get("default/humans");
    const std::shared_ptr<orvel::NavigationMeshGeometry> geometry = resource->value();
    ASSERT_NE(geometry, nullptr);
    // The geometry object stays the same across the rebuild, so comparing pointers cannot show
    // that its mesh was replaced. The generation number can, and it has to be read before the
    // rebuild.
    const uint64_t before = geometry->data()->generation();

    ASSERT_TRUE(halvo::rebuildNavigationMesh(*defaultTerrain(), resource));
    EXPECT_EQ(resource->value(), geometry) << "every holder keeps the same geometry";
    EXPECT_NE(geometry->data()->generation(), before);
    EXPECT_NE(testsupport::tileBytes(*geometry), testsupport::tileBytes(flat));
    ASSERT_EQ(manager->filePath(resource), file);
    // The file is read into a separate geometry, so the comparison covers what was written to disk
    // and not the mesh still in memory.
    orvel::NavigationMeshGeometry saved;
    ASSERT_TRUE(saved.load(file));
    EXPECT_EQ(testsupport::tileBytes(saved), testsupport::tileBytes(*geometry));
}

// A rebuild whose mesh cannot be saved says so: it returns false and logs one error line naming the
// file, rather than leaving the next start to read the old mesh without a word.
TEST(NavigationRebuild, ASaveThatFailsIsReportedAndLogged) {
    testsupport::TempDir directory;
    struct Case {
        const char* name;
        std::filesystem::path file;
        std::string logged;  // a part of the error line
    };
    // With an empty path there is no file to name, so the error line is known by its words
    // instead. In the second case the parent folder is deliberately not created, and the save is
    // expected to fail rather than make it.
    const Case cases[] = {
        {"no file to save to", {}, "no search folder"},
        {"a folder that does not exist", directory.path() / "missing" / "humans.navmesh",
         (directory.path() / "missing" / "humans.navmesh").string()},
    };
    const std::unique_ptr<Terrain> terrain = defaultTerrain();
    for (const Case& c : cases) {
        orvel::NavigationMeshGeometry geometry;
        // A new capture for each case keeps the count to that case's own lines. The check wants
        // exactly one, so an error logged twice fails as well.
        testsupport::CapturedLog log;
        EXPECT_FALSE(halvo::rebuildNavigationMesh(*terrain, geometry, c.file)) << c.name;
        EXPECT_TRUE(geometry.hasMesh()) << c.name << ": the built mesh is in use even so";
        EXPECT_EQ(log.linesWith({"error", "Navigation mesh", c.logged}).size(), 1u) << c.name << "\n" << log.text();
    }
}

TEST(NavigationRebuild, AManagersFileThatCannotBeReplacedIsReportedAndLogged) {
    testsupport::TempDir directory;
    orvel::NavigationMeshGeometry flat;
    const std::filesystem::path file = saveFlatDefaultMesh(directory.path() / "terrains", flat);
    auto manager = managerOn(directory.path() / "terrains");
    auto resource = manager->get("default/humans");
    ASSERT_NE(resource->value(), nullptr);
    // A folder now stands where the file was: the saved mesh cannot be renamed over it.
    std::filesystem::remove(file);
    // The inner folder keeps the one standing at the file's path from being empty, so it cannot be
    // cleared away by a plain remove. The mesh was loaded before the file went, so the resource
    // still holds geometry to rebuild.
    std::filesystem::create_directories(file / "occupied");

    testsupport::CapturedLog log;
    EXPECT_FALSE(halvo::rebuildNavigationMesh(*defaultTerrain(), resource));
    EXPECT_EQ(log.linesWith({"error", "Navigation mesh", file.string()}).size(), 1u) << log.text();
}

TEST(NavigationRebuild, WithASaveFolderTheMeshGoesThereAndIsFoundThereFirstLeavingTheShippedOne) {
    // The shipped mesh in a data folder, and a user's folder that does not hold terrains/ yet.
    testsupport::TempDir data, user;
    orvel::NavigationMeshGeometry flat;
    const std::filesystem::path shipped = saveFlatDefaultMesh(data.path() / "terrains", flat);
    const std::optional<std::vector<uint8_t>> shippedBytes = orvel::readFile(shipped);
    // Each call makes a new manager, which stands for a new start of the game with nothing loaded
    // yet. The user's folder is added before the data folder, and that order is what lets the
    // user's mesh win once both exist.
    auto onBoth = [&] {
        auto manager = std::make_shared<NavigationMeshManager>(nullptr);
        manager->addSearchPath(user.path() / "terrains");
        manager->setSaveFolder(user.path() / "terrains");
        manager->addSearchPath(data.path() / "terrains");
        return manager;
    };
    auto manager = onBoth();
    auto resource = manager->get("default/humans");
    ASSERT_NE(resource->value(), nullptr) << "the shipped mesh loads while the user has none";

    const std::filesystem::path rebuilt = user.path() / "terrains" / "default" / "humans.navmesh";
    // The resource was loaded from the data folder, yet its file path already names the save
    // folder, where no mesh exists so far.
    EXPECT_EQ(manager->filePath(resource), rebuilt);
    ASSERT_TRUE(halvo::rebuildNavigationMesh(*defaultTerrain(), resource));
    EXPECT_EQ(orvel::readFile(shipped), shippedBytes) << "the shipped mesh is left as it was";
    const std::optional<std::vector<uint8_t>> rebuiltBytes = orvel::readFile(rebuilt);
    ASSERT_TRUE(rebuiltBytes.has_value());
    EXPECT_NE(rebuiltBytes, shippedBytes);

    // The next start reads the user's mesh: the terrain's, not the flat square.
    auto next = onBoth()->get("default/humans");
    // The second manager was a temporary and its pointer is gone by now, so the mesh is reached
    // through the resource alone.
    ASSERT_NE(next->value(), nullptr);
    orvel::NavigationPath path;
    orvel::findPath(path, *next->value(), {-20.0f, 1.0f, -20.0f}, {20.0f, 1.0f, 20.0f});
    ASSERT_GT(path.pointCount, 1);
    const glm::vec3 last = path.points[size_t(path.pointCount - 1)];
    EXPECT_LT(glm::length(glm::vec2(last.x - 20.0f, last.z - 20.0f)), 0.5f);
}

TEST(NavigationBuildConfig, SystemParametersGiveTheDocumentedCells) {
    const float bounds[6] = {-22.5f, 0.0f, -22.5f, 22.5f, 2.0f, 22.5f};
    // The bounds are 45 units wide and deep, which at a cell of one third of a unit gives the 135
    // by 135 grid expected below. Heights are counted in cells of one sixth: 12 cells are 2 units
    // of headroom and 3 are a climb of half a unit. The radius is counted in the wider cells, so 3
    // of them make 1 unit.
    const rcConfig config = orvel::navigationBuildConfig(halvo::kHumanNavigationParameters, bounds);
    EXPECT_EQ(config.cs, 0.33333334f);
    EXPECT_EQ(config.ch, 0.16666667f);
    EXPECT_EQ(config.walkableHeight, 12);
    EXPECT_EQ(config.walkableClimb, 3);
    EXPECT_EQ(config.walkableRadius, 3);
    EXPECT_EQ(config.walkableSlopeAngle, 10.0f);
    EXPECT_EQ(config.maxEdgeLen, 36);
    EXPECT_EQ(config.maxSimplificationError, 1.3f);
    // Region sizes are areas in cells, not lengths: 64 is a square of 8 by 8 cells and 400 one of
    // 20 by 20.
    EXPECT_EQ(config.minRegionArea, 64);
    EXPECT_EQ(config.mergeRegionArea, 400);
    EXPECT_EQ(config.maxVertsPerPoly, 6);
    EXPECT_EQ(config.detailSampleDist, 2.0f);
    EXPECT_EQ(config.detailSampleMaxError, 0.16666667f);
    // A border and tile size of zero describe a single mesh over the whole bounds.
    EXPECT_EQ(config.borderSize, 0);
    EXPECT_EQ(config.tileSize, 0);
    EXPECT_EQ(config.width, 135);
    EXPECT_EQ(config.height, 135);
    EXPECT_EQ(config.bmin[0], -22.5f);
    EXPECT_EQ(config.bmax[1], 2.0f);
}

}  // namespace
