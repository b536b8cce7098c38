// Bakes the navigation mesh of a terrain height file, the way the game's "Rebuild navigation mesh"
// does, so that a fresh working directory has a mesh to find paths on.
//
// Usage: navmeshbake <terrain.hff|terrain.raw> <output.navmesh>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "halvo/sim/NavigationRebuild.h"
#include "halvo/sim/Terrain.h"
#include "orvel/core/FileIO.h"
#include "orvel/navigation/NavigationMeshGeometry.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: navmeshbake <terrain.hff|terrain.raw> <output.navmesh>\n");
        return 2;
    }
    const std::filesystem::path input = argv[1];
    const std::filesystem::path output = argv[2];
    try {
        // No physics: only the heights matter here.
        halvo::Terrain terrain(halvo::kWorldTerrainMinHeight, halvo::kWorldTerrainMaxHeight, nullptr);
        orvel::FileReader reader;
        if (!std::filesystem::is_regular_file(input) || !terrain.load(reader, input)) {
            std::fprintf(stderr, "navmeshbake: cannot read the terrain %s\n", input.c_str());
            return 1;
        }
        orvel::NavigationMeshGeometry geometry;
        if (!halvo::rebuildNavigationMesh(terrain, geometry, output)) {
            // The log line above says whether the build or the save failed.
            std::fprintf(stderr, "navmeshbake: no navigation mesh made from the terrain %s\n", input.c_str());
            return 1;
        }
        // What the game will load must load.
        orvel::NavigationMeshGeometry check;
        if (!check.load(output)) {
            std::fprintf(stderr, "navmeshbake: cannot write %s\n", output.c_str());
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "navmeshbake: %s\n", error.what());
        return 1;
    }
    return 0;
}
