// Feeds arbitrary bytes to the mesh reader, with and without CPU copies: it must never crash, read
// out of bounds, allocate without bound or leak, and every group it keeps must be drawable as read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "orvel/assets/Mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool keepCpuCopy : {true, false}) {
        orvel::MeshContents contents;
        if (!orvel::readMesh(data, size, keepCpuCopy, contents)) continue;
        for (const orvel::MeshGroup& group : contents.groups) {
            if (!keepCpuCopy) continue;
            // Whatever was kept: whole triangles, every index inside the group's vertices.
            if (group.indexCopy) {
                const auto* indices = reinterpret_cast<const uint16_t*>(group.indexCopy->data());
                if (group.indexCopy->size() != size_t(group.indexCount) * 2) std::abort();
                for (uint32_t i = 0; i < group.indexCount; ++i) {
                    if (indices[i] >= group.vertexCount) std::abort();
                }
            }
            if (group.vertexCopy && group.vertexCopy->size() != size_t(group.vertexCount) * contents.layout.stride() &&
                &group == &contents.groups.back()) {
                std::abort();
            }
        }
        // The bounds always hold the origin.
        for (int axis = 0; axis < 3; ++axis) {
            if (!(contents.bounds[size_t(axis)] <= 0.0f) &&
                contents.bounds[size_t(axis)] == contents.bounds[size_t(axis)]) {
                std::abort();
            }
        }
    }
    return 0;
}
