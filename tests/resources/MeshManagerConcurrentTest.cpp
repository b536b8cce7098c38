/*
 * Stress test of replacing a mesh's contents while it is being drawn. Two threads publish new
 * contents: the scheduler's single worker rereads the file, and a swapper thread loads alternating
 * byte buffers from memory. The test thread meanwhile takes the current contents, checks them,
 * draws the mesh and runs frames. The two versions differ in group count, vertex count, height and
 * material name, so a mixture of them breaks a check.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "halvo/resources/MeshManager.h"
#include "kit/KitTestSupport.h"
#include "kit/Recording.h"
#include "orvel/core/FileIO.h"
#include "orvel/core/TaskScheduler.h"
#include "support/TempDir.h"
#include "tests/assets/MeshFileBuilder.h"

using namespace orvel;
using testsupport::MeshFileBuilder;
using testsupport::Vertex;

namespace {

// Two versions of one mesh: one group of a 2×2 grid at height 1, or three groups of a 4×4 grid at
// height 2. Whatever a draw sees must be wholly one of them.
std::vector<uint8_t> version(int which) {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    // A grid of n cells a side has (n + 1) squared vertices: 3 × 3 = 9 for the first version and 5
    // × 5 = 25 for the second. checkWhole expects these numbers, so the two must change together.
    const uint32_t cells = which == 0 ? 2 : 4;
    testsupport::grid(cells, cells, -1, 1, float(which + 1), vertices, indices);
    MeshFileBuilder b;
    for (int g = 0; g < (which == 0 ? 1 : 3); ++g) {
        b.vertices(vertices, which == 1)
            .indices(indices, which == 1, vertices.size())
            .primitives(which == 0 ? "one" : "three", {});
    }
    return b.bytes();
}

// The group count picks the version, and everything else must then agree with it. A failed ASSERT
// returns from this function only, so the caller goes on.
void checkWhole(const MeshContents& contents) {
    ASSERT_TRUE(contents.groups.size() == 1 || contents.groups.size() == 3) << contents.groups.size();
    const bool first = contents.groups.size() == 1;
    const uint32_t vertexCount = first ? 9 : 25;
    ASSERT_EQ(contents.bounds[4], first ? 1.0f : 2.0f);
    for (const MeshGroup& g : contents.groups) {
        ASSERT_EQ(g.materialName, first ? "one" : "three");
        ASSERT_EQ(g.vertexCount, vertexCount);
        ASSERT_TRUE(g.vertexCopy);
        ASSERT_EQ(g.vertexCopy->size(), vertexCount * sizeof(Vertex));
        float height = 0;
        // Skips the x of the first vertex to read its y, which the grid sets to the version's
        // height. The copy is raw bytes, hence memcpy.
        std::memcpy(&height, g.vertexCopy->data() + 4, sizeof(float));
        ASSERT_EQ(height, first ? 1.0f : 2.0f);
    }
}

// The loader worker reloads the mesh over and over while the application thread draws it and runs frames.
TEST(MeshConcurrent, DrawsNeverSeeAHalfDoneReload) {
    // Declared first, so that it outlives the scheduler, manager and mesh below: locals are
    // destroyed in reverse order.
    testsupport::NullKit kit;
    ASSERT_TRUE(kit.ok);
    testsupport::TempDir directory;
    const std::vector<uint8_t> versions[2] = {version(0), version(1)};
    auto scheduler = std::make_shared<TaskScheduler>(1);
    auto manager = std::make_shared<halvo::MeshManager>(scheduler);
    manager->addSearchPath(directory.path());
    // The file stays at the first version throughout, so reloads bring back one group while the
    // swapper alternates between one and three.
    ASSERT_TRUE(orvel::writeFile(directory.path() / "Unit.bin", versions[0].data(), versions[0].size()));
    auto resource = manager->get("Unit");
    scheduler->wait();
    const std::shared_ptr<Mesh> mesh = resource->value();
    ASSERT_NE(mesh, nullptr);

    const kit::ProgramHandle program = testsupport::makeProgram();
    kit::VertexLayout instanceLayout;
    instanceLayout.begin().add(kit::Attrib::TexCoord7, 4, kit::AttribType::Float).end();
    const kit::DynamicVertexBufferHandle instances = kit::createDynamicVertexBuffer(4, instanceLayout);

    // A second loader-side thread swaps contents directly as well, to press on the exchange.
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        for (int i = 0; i < 400; ++i) {
            const std::vector<uint8_t>& bytes = versions[i % 2];
            // EXPECT rather than ASSERT: an ASSERT would return before done is set, and the loop
            // below would never end.
            EXPECT_TRUE(mesh->loadFromMemory(bytes.data(), bytes.size()));
        }
        done = true;
    });
    int frames = 0;
    int reloads = 0;
    // Runs at least 20 frames even if the swapper finishes first.
    while (!done.load() || frames < 20) {
        // Queues a reload only when nothing is pending, so the worker stays busy without a growing
        // backlog.
        if (scheduler->pendingCount() == 0 && reloads < 100) {
            manager->reloadAll();
            ++reloads;
        }
        const auto contents = mesh->contents();
        checkWhole(*contents);
        mesh->draw(2, program, instances, 0, 4);
        kit::frame();
        const kit::RecordedView* view = kit::lastRecordedFrame()->findView(2);
        ASSERT_NE(view, nullptr);
        // The draw may see newer contents than the ones just checked, so either count is right,
        // but never another such as 2.
        ASSERT_TRUE(view->draws.size() == 1 || view->draws.size() == 3) << view->draws.size();
        ++frames;
    }
    swapper.join();
    scheduler->wait();
    checkWhole(*mesh->contents());
    kit::destroy(instances);
    kit::destroy(program);
}

}  // namespace
