// The poses drawn between two ticks: an entity that moved in the last tick is drawn part of the way
// from its pose after the tick before, turned along the shorter arc; one that stopped, one made in the
// tick and one whose transform handle another entity took are drawn where they stand.
#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "halvo/ecs/TransformComponentManager.h"
#include "halvo/view/DrawnPoses.h"

using namespace halvo;

namespace {

struct World {
    std::shared_ptr<EntityManager> entities = std::make_shared<EntityManager>();
    std::shared_ptr<TransformComponentManager> transforms = std::make_shared<TransformComponentManager>();
    DrawnPoses poses;

    World() { entities->registerComponentManager(typeid(TransformComponentManager), transforms); }
    // What a tick does: the moves, then the poses hear of them and the set is cleared.
    void tick(const std::function<void()>& moves) {
        moves();
        poses.endTick(*transforms, transforms->changedEntities());
        transforms->clearChanged();
    }
    glm::mat4 drawn(const std::shared_ptr<TransformImpl>& transform) const {
        return poses.poseOf(transform->handle, *transform->getWorldMatrix());
    }
};

glm::mat4 at(float x, float yawRadians = 0.0f) {
    return glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(x, 0.0f, 0.0f)), yawRadians, glm::vec3(0, 1, 0));
}

void expectNear(const glm::mat4& a, const glm::mat4& b, const char* what) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], 1e-5f) << what << " [" << c << "][" << r << "]";
    }
}

TEST(DrawnPoses, AnEntityThatMovedInTheLastTickIsDrawnPartOfTheWayThere) {
    World w;
    Entity e = w.entities->createEntity();
    auto transform = w.transforms->create(e.get(), at(0.0f));
    w.tick([] {});
    w.tick([&] { transform->setWorldMatrix(at(2.0f, glm::half_pi<float>())); });
    const ChangedEntitySet& redraw = w.poses.blend(*w.transforms, 0.25f, w.transforms->changedEntities());
    EXPECT_TRUE(redraw.contains(e->id));
    expectNear(w.drawn(transform), at(0.5f, glm::half_pi<float>() * 0.25f), "a quarter of the way, and of the turn");
    EXPECT_EQ(*transform->getWorldMatrix(), at(2.0f, glm::half_pi<float>())) << "the simulation's own is untouched";

    // A turn from +170 to -170 degrees goes the 20 degrees between, not round the other way.
    w.tick([&] { transform->setWorldMatrix(at(2.0f, glm::radians(170.0f))); });
    w.tick([&] { transform->setWorldMatrix(at(2.0f, glm::radians(-170.0f))); });
    w.poses.blend(*w.transforms, 0.5f, w.transforms->changedEntities());
    expectNear(w.drawn(transform), at(2.0f, glm::pi<float>()), "the shorter arc");
}

TEST(DrawnPoses, OneThatStoppedOneMadeInTheTickAndOneOnAHandleTakenOverAreDrawnWhereTheyStand) {
    World w;
    Entity mover = w.entities->createEntity();
    auto moving = w.transforms->create(mover.get(), at(0.0f));
    w.tick([] {});
    w.tick([&] { moving->setWorldMatrix(at(1.0f)); });
    w.tick([] {});
    const ChangedEntitySet& stopped = w.poses.blend(*w.transforms, 0.5f, w.transforms->changedEntities());
    EXPECT_TRUE(stopped.contains(mover->id)) << "drawn once more, at its pose";
    expectNear(w.drawn(moving), at(1.0f), "stopped");

    Entity made = w.entities->createEntity();
    std::shared_ptr<TransformImpl> fresh;
    w.tick([&] {
        fresh = w.transforms->create(made.get(), at(0.0f));
        fresh->setWorldMatrix(at(5.0f));
    });
    EXPECT_TRUE(w.poses.blend(*w.transforms, 0.5f, w.transforms->changedEntities()).contains(made->id));
    expectNear(w.drawn(fresh), at(5.0f), "made in the tick");

    // The mover goes and a new entity takes its handle, between ticks.
    w.tick([&] { moving->setWorldMatrix(at(3.0f)); });
    const uint16_t handle = moving->handle;
    moving.reset();
    Entity heir = w.entities->createEntity();
    auto taken = w.transforms->create(heir.get(), at(-4.0f));
    ASSERT_EQ(taken->handle, handle);
    w.poses.blend(*w.transforms, 0.5f, w.transforms->changedEntities());
    expectNear(w.drawn(taken), at(-4.0f), "another entity on the handle");
}

}  // namespace
