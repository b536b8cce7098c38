#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "ecs/FailingAllocation.h"
#include "halvo/ecs/EntityManager.h"

using namespace halvo;

TEST(EntityManager, FirstIdsAndFind) {
    auto manager = std::make_shared<EntityManager>();
    Entity a = manager->createEntity();
    Entity b = manager->createEntity();
    EXPECT_EQ(a->id, 0x80000000u);
    EXPECT_EQ(b->id, 0x80000001u);
    EXPECT_EQ(manager->findEntity(a->id), a);
    EXPECT_EQ(manager->findEntity(0), nullptr) << "index 0 alive with generation 0, but 0 is no id";
    EXPECT_EQ(manager->findEntity(0x80000002u), nullptr);
    EXPECT_EQ(manager->findEntity(0x80800000u), nullptr) << "wrong generation";
}

TEST(EntityManager, IndicesAreReusedOnlyAfterMoreThan1024Destructions) {
    auto manager = std::make_shared<EntityManager>();
    std::vector<EntityId> ids;
    for (int i = 0; i < 1025; ++i) {
        Entity e = manager->createEntity();
        ids.push_back(e->id);
    }  // each destroyed at once
    // 1024 freed indices are kept back: creation 1025 still took a new index.
    EXPECT_EQ(ids[1024], 0x80000000u | 1024u);
    Entity reused = manager->createEntity();
    // The 1025th destruction released the oldest index (0) for reuse, with generation 1.
    EXPECT_EQ(reused->id, 0x80000000u | (1u << 23) | 0u);
    EXPECT_EQ(manager->findEntity(ids[0]), nullptr) << "stale id of the reused index";
    EXPECT_EQ(manager->findEntity(reused->id), reused);
}

TEST(EntityManager, GenerationWrapsAfter256Destructions) {
    auto manager = std::make_shared<EntityManager>(1);
    for (int i = 0; i < 256; ++i) manager->createEntity();
    EXPECT_EQ(manager->generationOf(0), 0);
    Entity e = manager->createEntity();
    EXPECT_EQ(e->id, 0x80000000u);
}

TEST(EntityManager, ExhaustedIndicesRaiseAClearError) {
    auto manager = std::make_shared<EntityManager>(4);
    std::vector<Entity> alive;
    for (int i = 0; i < 4; ++i) alive.push_back(manager->createEntity());
    try {
        manager->createEntity();
        FAIL() << "expected an error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("entity indices are in use"), std::string::npos);
    }
    // A freed index is used again rather than failing, with a new generation.
    const EntityId old = alive[1]->id;
    alive[1].reset();
    Entity again = manager->createEntity();
    EXPECT_EQ(entityIndex(again->id), entityIndex(old));
    EXPECT_NE(again->id, old);
}

// The shared reference of a new entity fails to allocate: its index is freed once, so two live
// entities never share an id.
TEST(EntityManager, AFailedCreationFreesItsIndexOnce) {
    auto manager = std::make_shared<EntityManager>(2);
    Entity first = manager->createEntity();
    // The record is allocated, then the reference's control block, which fails.
    EXPECT_THROW(
        {
            testsupport::failAfter(1);
            manager->createEntity();
        },
        std::bad_alloc);
    testsupport::failAfter(-1);
    EXPECT_EQ(manager->freeIndexCount(), 1u);
    Entity second = manager->createEntity();
    EXPECT_NE(second->id, first->id);
    EXPECT_THROW(manager->createEntity(), std::runtime_error) << "both indices are in use";
    EXPECT_EQ(manager->findEntity(second->id), second);
}

TEST(EntityManager, IndexArrayGrowsLinearlyBy512) {
    auto manager = std::make_shared<EntityManager>();
    std::vector<Entity> alive;
    for (int i = 0; i < 513; ++i) alive.push_back(manager->createEntity());
    EXPECT_EQ(manager->indexCapacity(), 1024u);
}

TEST(EntityManager, EntitiesKeepTheirManagerAlive) {
    auto manager = std::make_shared<EntityManager>();
    std::weak_ptr<EntityManager> weak = manager;
    Entity e = manager->createEntity();
    manager.reset();
    EXPECT_FALSE(weak.expired());
    e.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(EntityManager, UnownedManagerCannotCreate) {
    EntityManager manager;
    EXPECT_THROW(manager.createEntity(), std::bad_weak_ptr);
}
