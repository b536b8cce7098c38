// The bookkeeping of the mesh renderer and mesh selectable managers on the kit's recording null
// backend: groups, swap-removes, what is uploaded and what is drawn in which pass.
#include <gtest/gtest.h>

#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <map>
#include <set>

#include "assets/MeshFileBuilder.h"
#include "kit/KitTestSupport.h"
#include "kit/Recording.h"
#include "support/MeshPipeline.h"
#include "support/TempDir.h"

using namespace halvo;

namespace {

glm::mat4 at(float x, float y, float z) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z)); }

// A unit box from (−0.5, 0, −0.5) to (0.5, 2, 0.5) as one group.
void writeBoxMesh(const std::filesystem::path& path) {
    // The bits of i pick the corner: bit 0 chooses x, bit 1 y and bit 2 z. So i = 5 (binary 101)
    // gives (0.5, 0, 0.5).
    std::vector<testsupport::Vertex> vertices;
    for (int i = 0; i < 8; ++i) {
        vertices.push_back(
            {{(i & 1) ? 0.5f : -0.5f, (i & 2) ? 2.0f : 0.0f, (i & 4) ? 0.5f : -0.5f}, {0, 1, 0}, {0, 0}});
    }
    // The two triangles cover corners 0 to 3, the face at z = −0.5. That is enough here, since the
    // tests read recorded draws and bounds, not pixels.
    testsupport::MeshFileBuilder().vertices(vertices).indices({0, 1, 2, 1, 3, 2}).primitives("box", {}).save(path);
}

// Entities with transforms, both mesh managers and a renderer on the null backend, in a working
// directory that holds two fake programs and two meshes.
struct Scene {
    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so the kit is up before the pipeline is made and still up while the pipeline goes,
    // and the directory exists for as long as the pipeline holds its path.
    testsupport::NullKit nullKit;
    testsupport::TempDir dir{true};
    testsupport::MeshPipeline pipeline{320, 200, dir.path(), 2};
    // These are references to the pipeline's own pointers, not further owners, so the managers die
    // with the pipeline.
    std::shared_ptr<TransformComponentManager>& transforms = pipeline.transforms;
    std::shared_ptr<MeshRendererComponentManager>& renderers = pipeline.renderers;
    std::shared_ptr<MeshSelectableComponentManager>& selectables = pipeline.selectables;
    std::shared_ptr<orvel::SelectionBuffer>& selection = pipeline.selection;

    using Object = testsupport::MeshPipeline::Object;

    // The body runs after the pipeline is built, but before any add() names a mesh or program, so
    // the files are in place by the time a test asks for them.
    Scene() {
        for (const char* name : {"vs_a", "vs_b"})
            testsupport::writeShaderFile(dir.path() / (std::string(name) + ".bin"), kit::ShaderStage::Vertex);
        testsupport::writeShaderFile(dir.path() / "fs_a.bin", kit::ShaderStage::Fragment);
        writeBoxMesh(dir.path() / "Box.bin");
        writeBoxMesh(dir.path() / "Crate.bin");
    }

    // program: "a", "b" or "" (none).
    Object add(const glm::mat4& world, const std::string& mesh = "Box", const std::string& program = "a",
               bool selectable = true) {
        // Program "b" means vs_b with fs_a: the two programs differ in their vertex shader alone.
        // An empty name passes a null program, which the renderer manager must accept.
        return pipeline.add(world, mesh, program.empty() ? nullptr : pipeline.programs->get("vs_" + program, "fs_a"),
                            selectable);
    }

    // The frame loop's steps for these managers.
    const kit::RecordedFrame& frame() {
        pipeline.frame();
        return *kit::lastRecordedFrame();
    }

    // Every instance sits where its handle says, and holds its entity's world matrix.
    template <class Manager, class Component>
    void expectConsistent(const Manager& manager, const std::vector<std::pair<Component, Entity>>& components) {
        // The lookup is checked both ways: from the handle to its group and index, and from that
        // index back to the handle. A swap-remove or reordering that updated just one side fails
        // here.
        for (const auto& [component, entity] : components) {
            const auto* group = manager.instancing().groupOf(component->handle);
            ASSERT_NE(group, nullptr);
            const int32_t index = manager.instancing().instanceIndex(component->handle);
            ASSERT_GE(index, 0);
            EXPECT_EQ(group->handles[size_t(index)], component->handle);
            // The expected matrix is read from the transform manager, so a move that has not
            // reached the instance data yet shows up as a difference. Call this after a frame.
            const glm::mat4 world = *transforms->worldMatrix(transforms->handleOf(entity->id));
            EXPECT_EQ(Manager::Instancing::matrixOf(group->instances[size_t(index)]), world);
        }
    }
};

// A view missing from the frame gives an empty list, just as a view without draws does. Tests that
// must tell the two apart ask findView() themselves.
std::vector<const kit::RecordedDraw*> drawsIn(const kit::RecordedFrame& frame, kit::ViewId id) {
    std::vector<const kit::RecordedDraw*> draws;
    if (const kit::RecordedView* view = frame.findView(id)) {
        for (const kit::RecordedDraw& draw : view->draws) {
            // A touch-only entry carries no geometry, and counting it would upset the checks for
            // the number of draws or for none.
            if (!draw.touchOnly) draws.push_back(&draw);
        }
    }
    return draws;
}

}  // namespace

TEST(MeshRenderer, GroupsByMeshAndProgramWithOneInstancedDrawEach) {
    Scene s;
    ASSERT_TRUE(s.nullKit.ok);
    // Two sharing mesh and program, one with another program, one with another mesh, one without a
    // program (a group of its own that is never drawn).
    std::vector<Scene::Object> objects = {s.add(at(0, 0, 0)), s.add(at(1, 0, 0)), s.add(at(2, 0, 0), "Box", "b"),
                                          s.add(at(3, 0, 0), "Crate"), s.add(at(4, 0, 0), "Box", "")};
    // The four groups are Box with a (two instances), Box with b, Crate with a, and Box without a
    // program.
    EXPECT_EQ(s.renderers->instancing().groupCount(), 4u);
    EXPECT_EQ(s.renderers->instancing().groupOf(objects[0].renderer->handle),
              s.renderers->instancing().groupOf(objects[1].renderer->handle));
    // The bits of the key from 32 upwards tell the program, and 0xFFFF there stands for none.
    EXPECT_EQ(s.renderers->instancing().groupKey(objects[4].renderer->handle) >> 32, 0xFFFFu);

    const kit::RecordedFrame& frame = s.frame();
    // A multiset compares the counts without fixing the order in which the groups are drawn, and
    // it keeps the two groups of one instance apart.
    std::multiset<uint32_t> instanceCounts;
    std::set<uint16_t> buffers;
    for (const kit::RecordedDraw* draw : drawsIn(frame, 2)) {
        instanceCounts.insert(draw->instanceCount);
        buffers.insert(draw->instanceBuffer.idx);
        EXPECT_EQ(draw->state, orvel::kMeshDefaultState);
        EXPECT_EQ(draw->instanceStart, 0u);
    }
    EXPECT_EQ(instanceCounts, (std::multiset<uint32_t>{2, 1, 1})) << "the program-less group is never drawn";
    // Three draws with three different buffers: no two groups share an instance buffer, which is
    // also why each draw starts at instance 0.
    EXPECT_EQ(buffers.size(), 3u);
    std::vector<std::pair<std::shared_ptr<MeshRendererImpl>, Entity>> components;
    for (const auto& o : objects) components.push_back({o.renderer, o.entity});
    s.expectConsistent(*s.renderers, components);
}

TEST(MeshRenderer, SwapRemovesAndDestroysEmptyGroupsWithTheirBuffers) {
    Scene s;
    ASSERT_TRUE(s.nullKit.ok);
    std::vector<Scene::Object> objects = {s.add(at(0, 0, 0)), s.add(at(1, 0, 0)), s.add(at(2, 0, 0))};
    s.frame();
    const uint16_t buffersBefore = kit::getStats()->numDynamicVertexBuffers;
    // The handle is kept because it must stay valid while the instance behind it changes position.
    const uint16_t third = objects[2].renderer->handle;
    // Dropping the renderer pointer removes the component. The last instance fills the gap, so the
    // order 0 1 2 becomes 2 1 and the third object is now at index 0.
    objects[0].renderer.reset();
    const auto* group = s.renderers->instancing().groupOf(third);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(s.renderers->instancing().instanceIndex(third), 0);
    EXPECT_EQ(group->handles, (std::vector<uint16_t>{third, objects[1].renderer->handle}));
    EXPECT_EQ(group->firstDirty, 0u) << "the moved instance is uploaded again";

    // Emptying the group destroys it at once on the manager's side, while the kit's buffer count
    // is compared after another frame.
    objects[1].renderer.reset();
    objects[2].renderer.reset();
    EXPECT_EQ(s.renderers->instancing().groupCount(), 0u);
    s.frame();
    // The count falls by exactly one because the three objects still have their selectables, whose
    // group and buffer live on.
    EXPECT_EQ(kit::getStats()->numDynamicVertexBuffers, buffersBefore - 1) << "the group's instance buffer went";
    EXPECT_TRUE(drawsIn(*kit::lastRecordedFrame(), 2).empty());
}

TEST(MeshRenderer, UploadsOnlyWhatChangedSinceTheLastFrame) {
    Scene s;
    ASSERT_TRUE(s.nullKit.ok);
    std::vector<Scene::Object> objects = {s.add(at(0, 0, 0)), s.add(at(1, 0, 0)), s.add(at(2, 0, 0)),
                                          s.add(at(3, 0, 0))};
    s.frame();
    // The first frame uploads all four instances. The counter runs on from there, so the cases
    // below compare differences.
    ASSERT_EQ(s.renderers->instancing().uploadedInstances(), 4u);
    struct Case {
        const char* what;
        std::function<void()> change;
        uint64_t uploaded;
    };
    // The cases form a sequence: each starts from the instance order the one before it left, so
    // they cannot be reordered or dropped singly. Moved instances are swapped to the tail, and the
    // upload covers the positions that changed.
    const Case cases[] = {
        {"nothing moved", [] {}, 0},
        {"the last instance moved", [&] { objects[3].transform->setWorldMatrix(at(3, 1, 0)); }, 1},
        // Order 0 1 2 3 → 3 1 2 0.
        {"the first moved: it swaps to the tail", [&] { objects[0].transform->setWorldMatrix(at(0, 1, 0)); }, 4},
        // 3 1 2 0 → 3 0 1 2: everything from position 1 on.
        {"two moved together",
         [&] {
             // Objects 1 and 2 stand at positions 1 and 2. Bringing them to the tail pushes object
             // 0 from position 3 to 1, so positions 1 to 3 change and three instances are
             // uploaded.
             objects[1].transform->setWorldMatrix(at(1, 2, 0));
             objects[2].transform->setWorldMatrix(at(2, 2, 0));
         },
         3},
        // 3 0 1 2 → 3 0 2.
        {"the third position removed: the last fills it", [&] { objects[1].renderer.reset(); }, 1},
        {"nothing moved again", [] {}, 0},
    };
    for (const Case& c : cases) {
        const uint64_t before = s.renderers->instancing().uploadedInstances();
        c.change();
        s.frame();
        EXPECT_EQ(s.renderers->instancing().uploadedInstances() - before, c.uploaded) << c.what;
        std::vector<std::pair<std::shared_ptr<MeshRendererImpl>, Entity>> components;
        for (const auto& o : objects) {
            // After the removal case object 1 has no renderer, and so no handle to look up.
            if (o.renderer) components.push_back({o.renderer, o.entity});
        }
        s.expectConsistent(*s.renderers, components);
    }
}

TEST(MeshRenderer, MovesFromDeepInsideALargeGroupUploadOnlyThePositionsTheyTouch) {
    Scene s;
    ASSERT_TRUE(s.nullKit.ok);
    std::vector<Scene::Object> objects;
    // Object i starts at position i, so the numbers in the cases below can be read as positions
    // until a case moves them.
    for (int i = 0; i < 300; ++i) objects.push_back(s.add(at(float(i), 0, 0)));
    s.frame();
    struct Case {
        const char* what;
        std::vector<int> moved;
        uint64_t uploaded;
    };
    // In the first case positions 290 to 299 go up as one range, ten instances for four moves. In
    // the second, 10 and 150 swap with the last two: two old positions plus two at the tail. In
    // the last, eight old positions and eight at the tail make 16. As above, each case builds on
    // the order left by the previous one.
    const Case cases[] = {
        {"dense below the tail: one range from the lowest", {290, 292, 294, 296}, 10},
        {"two far apart: their old positions and the two at the tail", {10, 150}, 4},
        {"the same two again: already at the tail", {10, 150}, 2},
        {"eight next to each other: one range and the tail", {40, 41, 42, 43, 44, 45, 46, 47}, 16},
    };
    for (const Case& c : cases) {
        const uint64_t before = s.renderers->instancing().uploadedInstances();
        // The third case sets the very matrices the second one set, and still expects two uploads:
        // setting a matrix counts as a move, whether or not its value differs.
        for (int i : c.moved) objects[size_t(i)].transform->setWorldMatrix(at(float(i), 1, 0));
        s.frame();
        EXPECT_EQ(s.renderers->instancing().uploadedInstances() - before, c.uploaded) << c.what;
        std::vector<std::pair<std::shared_ptr<MeshRendererImpl>, Entity>> components;
        for (const auto& o : objects) components.push_back({o.renderer, o.entity});
        s.expectConsistent(*s.renderers, components);
    }
}

TEST(MeshRenderer, BoundsOnlyForFlaggedComponentsInTheirTwoColours) {
    Scene s;
    ASSERT_TRUE(s.nullKit.ok);
    std::vector<Scene::Object> objects = {s.add(at(0, 0, 0)), s.add(at(5, 0, 0)), s.add(at(10, 0, 0))};
    struct Case {
        const char* what;
        std::vector<bool> flags;
        bool showAll;
        std::set<float> boxCentresX;
    };
    const Case cases[] = {
        {"nothing flagged", {false, false, false}, false, {}},
        {"the middle one flagged", {false, true, false}, false, {5.0f}},
        {"all shown", {false, true, false}, true, {0.0f, 5.0f, 10.0f}},
        // Clearing a flag that is not set changes nothing.
        {"the middle one cleared, the first flagged", {true, false, false}, false, {0.0f}},
        {"nothing flagged again", {false, false, false}, false, {}},
        {"the outer two flagged", {true, false, true}, false, {0.0f, 10.0f}},
    };
    for (const Case& c : cases) {
        // Every flag is set in every case, so many calls repeat the state already there. Such
        // repeats must not disturb what the manager keeps about flagged components.
        for (size_t i = 0; i < objects.size(); ++i) objects[i].renderer->setShowBounds(c.flags[i]);
        s.renderers->setShowAllBounds(c.showAll);
        const kit::RecordedFrame& frame = s.frame();
        // Both kinds of box may share one draw, so the vertices are sorted by colour rather than
        // by draw.
        std::map<uint32_t, std::set<float>> centresByColour;
        for (const kit::RecordedDraw* draw : drawsIn(frame, 3)) {
            const auto& data = draw->vertexStreams.at(0).transientData;
            const auto* vertices = reinterpret_cast<const orvel::DebugLineRenderer::Vertex*>(data.data());
            const size_t count = data.size() / sizeof(orvel::DebugLineRenderer::Vertex);
            // The objects stand 5 apart and are 1 wide: each corner names its object.
            for (size_t k = 0; k < count; ++k) {
                // Corners at 4.5 and 5.5 both divide and round to 1, giving 5. For the object at 0
                // the corner −0.5 gives −0.0, which a set of floats treats as equal to 0.0, so it
                // adds no second entry.
                centresByColour[vertices[k].abgr].insert(std::round(vertices[k].x / 5.0f) * 5.0f);
            }
        }
        // With nothing to show there must be no lines at all, in whatever colour.
        if (c.boxCentresX.empty()) {
            EXPECT_TRUE(centresByColour.empty()) << c.what;
            continue;
        }
        // The size is checked before the two lookups below, since operator[] on a map adds a
        // missing colour and would change the count.
        EXPECT_EQ(centresByColour.size(), 2u) << c.what;
        EXPECT_EQ(centresByColour[MeshRendererComponentManager::kWorldBoundsColour], c.boxCentresX) << c.what;
        EXPECT_EQ(centresByColour[MeshRendererComponentManager::kOrientedBoundsColour], c.boxCentresX) << c.what;
    }
}

TEST(MeshRenderer, BoundsOfARotatedScaledInstance) {
    // A quarter turn about y with scale 2, placed at (10, 0, 0): local x becomes world −z.
    const glm::mat4 world =
        glm::scale(glm::rotate(at(10, 0, 0), glm::radians(90.0f), glm::vec3(0, 1, 0)), glm::vec3(2.0f));
    // By hand: scaling makes the local box x 0..8, y 0..4, z −2..2. The turn sends z to x and x to
    // −z, and the shift adds 10 to x, which leaves x 8..12, y 0..4, z −8..0.
    const auto bounds = MeshRendererComponentManager::boundsOf(world, glm::vec3(0, 0, -1), glm::vec3(4, 2, 1));
    const glm::vec3 expectedMin(8, 0, -8), expectedMax(12, 4, 0);
    for (int axis = 0; axis < 3; ++axis) {
        // The comparison needs a tolerance because the cosine of the quarter turn is not exactly
        // zero in float.
        EXPECT_NEAR(bounds.worldMin[axis], expectedMin[axis], 1e-5f) << axis;
        EXPECT_NEAR(bounds.worldMax[axis], expectedMax[axis], 1e-5f) << axis;
    }
    // The oriented box maps the cube's corner (1, 1, 1) onto the local corner (4, 2, 1) placed by the
    // instance.
    const glm::vec4 corner = bounds.orientedBox * glm::vec4(1, 1, 1, 1);
    const glm::vec4 expected = world * glm::vec4(4, 2, 1, 1);
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(corner[axis], expected[axis], 1e-5f) << axis;
}

TEST(MeshSelectable, IdColoursSharedGroupsAndOnlyThePickingPass) {
    // The id's lowest byte goes to red and its highest to alpha: 0x80000001 has 0x01 in red and
    // 0x80, which is 128, in alpha.
    const glm::vec4 colour = orvel::SelectionBuffer::idColour(0x80000001u);
    EXPECT_EQ(colour, glm::vec4(1.0f / 255.0f, 0.0f, 0.0f, 128.0f / 255.0f));

    Scene s;
    ASSERT_TRUE(s.nullKit.ok);
    std::vector<Scene::Object> objects = {s.add(at(0, 0, 0), "Box", "a", true), s.add(at(1, 0, 0), "Box", "b", false),
                                          s.add(at(2, 0, 0), "Crate", "a", true)};
    // The first two objects share Box but differ in program, and still fall into one group. Its
    // key carries the same 0xFFFF a renderer without a program gets.
    ASSERT_EQ(s.selectables->instancing().groupCount(), 2u) << "grouped by mesh alone";
    const auto* group = s.selectables->instancing().groupOf(objects[0].selectable->handle);
    ASSERT_EQ(group, s.selectables->instancing().groupOf(objects[1].selectable->handle));
    EXPECT_EQ(s.selectables->instancing().groupKey(objects[0].selectable->handle) >> 32, 0xFFFFu);
    EXPECT_EQ(group->instances[0].colour, orvel::SelectionBuffer::idColour(objects[0].entity->id));
    // An object that is not selectable stays in the group with colour zero, the same value the
    // target is cleared to, so it reads as no id.
    EXPECT_EQ(group->instances[1].colour, glm::vec4(0.0f)) << "not selectable: the background colour";

    // Renderers aside, only the picking view gets the selectables' draws.
    for (auto& o : objects) o.renderer.reset();
    const kit::RecordedFrame& frame = s.frame();
    const auto picking = drawsIn(frame, 4);
    ASSERT_EQ(picking.size(), 2u);
    for (const kit::RecordedDraw* draw : picking) EXPECT_EQ(draw->program.idx, s.selection->program().idx);
    for (kit::ViewId view : {0, 1, 2, 3, 5, 6, 7}) {
        EXPECT_TRUE(drawsIn(frame, view).empty()) << "view " << view;
    }
    const kit::RecordedView* pickingView = frame.findView(4);
    ASSERT_NE(pickingView, nullptr);
    EXPECT_EQ(pickingView->rect[2], 8);
    EXPECT_EQ(pickingView->rect[3], 8);
    EXPECT_EQ(pickingView->clearRgba, 0u);
    // View 5 has no draws but still has to run: it carries the blit that copies the picking target
    // for the read-back.
    ASSERT_NE(frame.findView(5), nullptr);
    EXPECT_EQ(frame.findView(5)->blits.size(), 1u) << "the copy for the read-back";

    std::vector<std::pair<std::shared_ptr<MeshSelectableImpl>, Entity>> components;
    objects[0].transform->setWorldMatrix(at(0, 3, 0));
    s.frame();
    for (const auto& o : objects) components.push_back({o.selectable, o.entity});
    s.expectConsistent(*s.selectables, components);
    // Object 1 is now the group's one instance, so it stands at index 0 whatever position object 0
    // held, and it must have kept its zero colour. It also keeps the group alive, which is why the
    // pointer taken earlier can still be used.
    objects[0].selectable.reset();
    EXPECT_EQ(group->instances[0].colour, glm::vec4(0.0f)) << "the last instance moved in with its colour";
}

TEST(MeshSelectable, WithoutSelectablesThePickingTargetIsStillCleared) {
    Scene s;
    ASSERT_TRUE(s.nullKit.ok);
    const kit::RecordedFrame& frame = s.frame();
    const kit::RecordedView* picking = frame.findView(4);
    ASSERT_NE(picking, nullptr) << "an empty picking view still runs, so stale ids are cleared away";
    EXPECT_EQ(picking->clearFlags, kit::kClearColor | kit::kClearDepth);
}

// The camera looks along +z from 10 units before the box at the origin; the pointer is on the box.
TEST(MeshSelectable, ThePickingPassIsDrawnOnlyWhenWhatIsUnderThePointerMayHaveChangedOrAPickWaits) {
    Scene s;
    ASSERT_TRUE(s.nullKit.ok);
    Scene::Object box = s.add(at(0, 0, 0));
    Scene::Object other = s.add(at(5, 0, 0));
    Scene::Object scenery = s.add(at(-5, 0, 0));
    scenery.selectable.reset();  // drawn, but not in the picking pass
    // The view is not const because one of the cases changes it. The lambda below captures it by
    // reference, so the next frame uses the changed camera.
    glm::mat4 view = glm::lookAtLH(glm::vec3(0, 1, -10), glm::vec3(0, 1, 0), glm::vec3(0, 1, 0));
    const glm::mat4 projection = glm::perspectiveLH_NO(glm::radians(45.0f), 320.0f / 200.0f, 0.1f, 1000.0f);
    s.selectables->setPickPosition(0.5f, 0.5f);
    const auto frame = [&] {
        s.pipeline.frame(view, projection);
        return kit::lastRecordedFrame();
    };
    // Three frames rather than one, so that a pass repeated a frame or two late is caught as well.
    const auto expectQuiet = [&](const char* after) {
        const uint64_t drawn = s.selectables->passesDrawn();
        for (int i = 0; i < 3; ++i) {
            const kit::RecordedFrame* quiet = frame();
            EXPECT_EQ(quiet->findView(4), nullptr) << "no picking pass while nothing moves, after " << after;
            EXPECT_EQ(quiet->findView(5), nullptr) << "and no copy for a read-back, after " << after;
        }
        EXPECT_EQ(s.selectables->passesDrawn(), drawn) << after;
    };
    frame();  // the first pass
    // A read started in one frame is taken in the next. Without this second frame it would still
    // be under way when the quiet check begins.
    frame();  // its read comes in
    expectQuiet("the start");

    struct Case {
        const char* what;
        std::function<void()> change;
        bool drawn;
    };
    // These cases run in sequence too. Moving the box from 0.2 to 3 needs a pass because it leaves
    // the pointer, though its new place is clear of it. The step from (3, 0, 0) to (3, 0, 2) needs
    // none, as neither place is under the pointer. The click needs one although nothing has moved.
    const Case cases[] = {
        {"the pointer moved", [&] { s.selectables->setPickPosition(0.5f, 0.4f); }, true},
        {"the camera moved", [&] { view = glm::translate(view, glm::vec3(0, 0, -1)); }, true},
        {"a selectable moved under the pointer", [&] { box.transform->setWorldMatrix(at(0.2f, 0, 0)); }, true},
        {"a selectable moved away from the pointer", [&] { box.transform->setWorldMatrix(at(3, 0, 0)); }, true},
        {"a selectable moved far from the pointer", [&] { box.transform->setWorldMatrix(at(3, 0, 2)); }, false},
        {"a selectable moved to the pointer", [&] { other.transform->setWorldMatrix(at(0, 0, 0)); }, true},
        {"something not selectable moved", [&] { scenery.transform->setWorldMatrix(at(0, 0, -2)); }, false},
        {"a click waits for a pick", [&] { s.selectables->requestPick(); }, true},
    };
    for (const Case& c : cases) {
        const uint64_t started = s.selectables->pickReadsStarted();
        c.change();
        const kit::RecordedFrame* moved = frame();
        if (!c.drawn) {
            EXPECT_EQ(moved->findView(4), nullptr) << c.what;
            // No pass in the frame of the change is not enough: the quiet check makes sure that it
            // was not merely put off.
            expectQuiet(c.what);
            continue;
        }
        ASSERT_NE(moved->findView(4), nullptr) << c.what;
        // The two remaining selectables share the Box mesh, so one instanced draw covers both. The
        // scenery lost its selectable and adds nothing.
        EXPECT_EQ(drawsIn(*moved, 4).size(), 1u) << c.what;
        EXPECT_EQ(s.selectables->pickReadsStarted(), started + 1) << c.what;
        frame();
        EXPECT_EQ(s.selectables->pickReadsCompleted(), started + 1) << "the read of " << c.what << " came in";
        expectQuiet(c.what);
    }
}

TEST(SelectionBuffer, MostFrequentNonZeroIdWins) {
    struct Case {
        const char* what;
        std::map<uint32_t, uint32_t> counts;  // id → texels; the rest are 0
        uint32_t expected;
    };
    const Case cases[] = {
        {"background only", {}, 0},
        {"one id among background", {{0x80000005u, 3}}, 0x80000005u},
        {"the larger of two", {{0x80000001u, 20}, {0x80000002u, 30}}, 0x80000002u},
        {"background majority does not win", {{0x80000003u, 1}}, 0x80000003u},
        {"a tie takes the lower id", {{0x80000009u, 10}, {0x80000004u, 10}}, 0x80000004u},
    };
    for (const Case& c : cases) {
        // The array starts as zeros, so the texels not given an id below count as background.
        uint32_t texels[orvel::SelectionBuffer::kTexelCount] = {};
        uint32_t next = 0;
        for (const auto& [id, n] : c.counts) {
            // The step of 7 scatters an id over the buffer (texels 0, 7, 14 and so on) instead of
            // filling a run. No texel is hit twice as long as the texel count is not a multiple of
            // 7 and the ids together need no more texels than there are.
            for (uint32_t i = 0; i < n; ++i) texels[(next++ * 7) % orvel::SelectionBuffer::kTexelCount] = id;
        }
        EXPECT_EQ(orvel::SelectionBuffer::mostFrequentId(texels, orvel::SelectionBuffer::kTexelCount), c.expected)
            << c.what;
    }
}

TEST(SelectionBuffer, ReadsBackOneFrameLaterAndStartsOneReadAtATime) {
    testsupport::NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    orvel::SelectionBuffer selection(4, 5, 0.1f, 1000.0f);
    // 114.588646 is 1 / tan(0.5°), so the picking projection sees one degree, the same in both
    // directions. The 1 at [2][3] takes w from +z, as a left-handed projection does.
    EXPECT_FLOAT_EQ(selection.pickingProjection()[0][0], 114.588646f);
    EXPECT_FLOAT_EQ(selection.pickingProjection()[1][1], 114.588646f);
    EXPECT_EQ(selection.pickingProjection()[2][3], 1.0f);
    uint32_t frame = 0;
    ASSERT_TRUE(selection.startRead());
    EXPECT_FALSE(selection.startRead()) << "one read at a time";
    // Frame 0 comes before the pending frame 1, so this call finds no result yet. The later call
    // returns 0 as well, and what tells them apart is readPending() and the completed count.
    EXPECT_EQ(selection.update(frame), 0u);
    const uint32_t pending = selection.pendingFrame();
    EXPECT_EQ(pending, 1u);
    frame = kit::frame();
    EXPECT_EQ(selection.update(frame), 0u);
    EXPECT_FALSE(selection.readPending()) << "the result was taken";
    EXPECT_EQ(selection.readsCompleted(), 1u);
    // Taking the result frees the buffer for another read. One frame has passed since the first,
    // so the new one lands one frame later than that did.
    ASSERT_TRUE(selection.startRead());
    EXPECT_EQ(selection.pendingFrame(), pending + 1);
}

TEST(SelectionBuffer, DestructionWaitsForAPendingReadOnly) {
    testsupport::NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    uint32_t frame = kit::frame();
    { orvel::SelectionBuffer idle(4, 5, 0.1f, 1000.0f); }
    // kit::frame() returns a running number, so a frame run inside the destructor would show as a
    // jump of more than one here.
    EXPECT_EQ(kit::frame(), ++frame) << "nothing pending: no frame of its own";
    uint32_t pending = 0;
    {
        orvel::SelectionBuffer reading(4, 5, 0.1f, 1000.0f);
        reading.startRead();
        pending = reading.pendingFrame();
        ASSERT_EQ(pending, frame + 1);
    }
    // If the check above returned n, the read is due at n + 1. The destructor runs that frame
    // itself, and the call here is the next one, n + 2.
    EXPECT_EQ(kit::frame(), pending + 1) << "the destructor ran frames until the read had landed";
}

// Many groups refreshed at once: one task per group on the workers, the last on the calling thread.
TEST(MeshRendererConcurrent, ManyGroupsRefreshInParallelAndStayConsistent) {
    Scene s;
    ASSERT_TRUE(s.nullKit.ok);
    // Four groups: two meshes × two programs, 80 entities each, interleaved.
    const char* meshNames[] = {"Box", "Crate"};
    std::vector<Scene::Object> objects;
    for (int i = 0; i < 320; ++i) {
        // The mesh changes with every object and the program with every second: Box b, Crate b,
        // Box a, Crate a, then again. Neighbouring objects therefore belong to different groups.
        objects.push_back(s.add(at(float(i), 0, 0), meshNames[i % 2], (i / 2) % 2 ? "a" : "b"));
    }
    s.frame();
    std::vector<std::pair<std::shared_ptr<MeshRendererImpl>, Entity>> components;
    for (const auto& o : objects) components.push_back({o.renderer, o.entity});
    for (int round = 0; round < 20; ++round) {
        // Each round moves every third object, starting one further along. As 3 and the pattern's
        // length of 4 have no common factor, each round reaches all four groups, and three rounds
        // together touch every object.
        for (size_t i = size_t(round) % 3; i < objects.size(); i += 3) {
            objects[i].transform->setWorldMatrix(at(float(i), float(round), 0));
        }
        s.frame();
        s.expectConsistent(*s.renderers, components);
        // Objects 0 and 319 are a Box and a Crate, so one member of each of the two selectable
        // groups is checked.
        s.expectConsistent(*s.selectables, std::vector<std::pair<std::shared_ptr<MeshSelectableImpl>, Entity>>{
                                               {objects[0].selectable, objects[0].entity},
                                               {objects[319].selectable, objects[319].entity}});
    }
}

TEST(SelectionBuffer, RefusesAGpuWithoutBlitOrD32Targets) {
    struct Case {
        const char* what;
        std::function<void(kit::Caps&)> takeAway;
        const char* message;
    };
    const Case cases[] = {
        {"no texture blit", [](kit::Caps& caps) { caps.supported &= ~kit::kCapsTextureBlit; },
         "Cannot use SelectionBuffer, texture blitting is not supported by the GPU!"},
        {"no D32 frame buffers",
         [](kit::Caps& caps) {
             caps.formats[size_t(kit::TextureFormat::D32)] &= uint16_t(~kit::kCapsFormatFrameBuffer);
         },
         "Cannot use selection buffer, D32 texture format not supported for depth buffer"},
    };
    for (const Case& c : cases) {
        testsupport::NullKit nullKit;
        ASSERT_TRUE(nullKit.ok);
        // The kit's capabilities as a GPU without the feature would report them.
        c.takeAway(*const_cast<kit::Caps*>(kit::getCaps()));
        try {
            orvel::SelectionBuffer selection(4, 5, 0.1f, 1000.0f);
            // This line is reached when the constructor did not throw, and without it a missing
            // refusal would pass unnoticed.
            ADD_FAILURE() << c.what << ": constructed";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message) << c.what;
        }
    }
}
