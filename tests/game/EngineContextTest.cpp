// The engine context: the services it builds and the loads it drains, on the kit's null backend.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "halvo/ecs/LogicComponentManager.h"
#include "halvo/ecs/RigidBodyComponentManager.h"
#include "halvo/ecs/TransformComponentManager.h"
#include "halvo/game/EngineContext.h"
#include "halvo/resources/MeshManager.h"
#include "halvo/resources/TextureManager.h"
#include "halvo/view/MeshRendererComponentManager.h"
#include "halvo/view/MeshSelectableComponentManager.h"
#include "halvo/view/RenderCameraComponentManager.h"
#include "kit/KitTestSupport.h"
#include "orvel/core/Timer.h"
#include "orvel/platform/Platform.h"
#include "orvel/render/SelectionBuffer.h"
#include "support/AppStateSupport.h"
#include "support/PrivateUserFolder.h"
#include "support/TempDir.h"

using namespace orvel;
using halvo::EngineContext;
using testsupport::makeAppState;
using testsupport::NullKit;

// Checks how an EngineContext sizes its workers, where it looks for shader sources and which
// services it owns. The first two tests call static functions over tables of inputs and build no
// context. The last two build one, after a NullKit and a PrivateUserFolder; as earlier locals
// these also outlive it. The context has two schedulers, a main one sized from the hardware count
// and a loader one that the mesh and texture managers share.
TEST(EngineContext, WorkerCounts) {
    struct Case {
        int hardware;
        uint32_t workers;
    };
    // One hardware thread is left out of the count, with a floor of one worker: 8 gives 7 and 2
    // gives 1. Plain subtraction would leave no worker at 1 and go below zero at 0.
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{8, 7}}) {
        EXPECT_EQ(EngineContext::mainWorkerCount(c.hardware), c.workers) << c.hardware;
    }
}

// Shader sources are looked for where the game's layouts put them, and nowhere else: in an installed
// game's data folder, and three levels above a build's game/halvo folder.
TEST(EngineContext, TheAssetRootIsWhereTheGamesLayoutPutsTheShaderSources) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        // Below the temporary folder ("" for itself): the data folder, the folder made to hold
        // assets/shaders (null: none) and the expected root (null: none).
        const char* data;
        const char* sources;
        const char* root;
    };
    // The rejected "a/b/data" and "a/b/halvo" also have sources exactly three levels up, so depth
    // alone must not match, nor the name halvo without game above it. With the slash at its end,
    // the path has an empty last element, which would throw a plain count of parents off by one.
    const Case cases[] = {
        {"an installed game's data", "share/halvo", "share/halvo", "share/halvo"},
        {"a build's game folder", "build/game/halvo", "", ""},
        {"a build's game folder, named with a slash at its end", "build/game/halvo/", "", ""},
        {"a build's game folder without the sources", "build/game/halvo", nullptr, nullptr},
        {"another folder with sources three levels up", "a/b/data", "", nullptr},
        {"another folder named halvo with sources three levels up", "a/b/halvo", "", nullptr},
        {"another folder without sources", "a/b/data", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir temp;
        fs::create_directories(temp.path() / c.data);
        // An empty string still creates assets/shaders, directly in the temporary folder; only
        // null leaves the sources out.
        if (c.sources != nullptr) fs::create_directories(temp.path() / c.sources / "assets" / "shaders");
        const fs::path root = EngineContext::computeAssetRoot(temp.path() / c.data);
        // The empty root is compared with temp.path() itself, because appending "" would add a
        // trailing separator and paths compare element by element.
        EXPECT_EQ(root, c.root == nullptr ? fs::path() : *c.root == 0 ? temp.path() : temp.path() / c.root);
    }
}

TEST(EngineContext, BuildsEveryServiceAndDrainsLoadsOnDestruction) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    testsupport::PrivateUserFolder user;
    AppState state = makeAppState(1280, 720);
    // Declared outside the engine's scope because queued jobs hold a reference to it and still run
    // while the engine is being destroyed.
    std::atomic<int> loads{0};
    // Read before the context exists, so the frame timer can only reach this value if it was
    // stamped during construction.
    const int64_t before = hpCounter();
    {
        EngineContext engine(&state, 8);
        EXPECT_EQ(engine.mainScheduler()->workerCount(), 7u);
        EXPECT_EQ(engine.loaderScheduler()->workerCount(), 1u);
        EXPECT_GE(engine.frameTimer().last(), before) << "the first frame is timed from construction";
        EXPECT_NE(engine.entityManager()->getComponentManager<halvo::TransformComponentManager>(), nullptr);
        EXPECT_NE(engine.entityManager()->getComponentManager<halvo::RigidBodyComponentManager>(), nullptr);
        EXPECT_NE(engine.entityManager()->getComponentManager<halvo::RenderCameraComponentManager>(), nullptr);
        EXPECT_NE(engine.entityManager()->getComponentManager<halvo::PrePhysicsLogicComponentManager>(), nullptr);
        EXPECT_NE(engine.entityManager()->getComponentManager<halvo::PreRenderLogicComponentManager>(), nullptr);
        EXPECT_NE(engine.entityManager()->getComponentManager<halvo::MeshRendererComponentManager>(), nullptr);
        EXPECT_NE(engine.entityManager()->getComponentManager<halvo::MeshSelectableComponentManager>(), nullptr);
        // Matches the seven lookups above, so a manager registered in addition to them fails here.
        EXPECT_EQ(engine.entityManager()->componentManagerCount(), 7u);
        ASSERT_NE(engine.selectionBuffer(), nullptr);
        EXPECT_EQ(engine.selectionBuffer()->pickingView(), 4);
        EXPECT_EQ(engine.selectionBuffer()->copyView(), 5);
        EXPECT_EQ(engine.physicsWorld()->dynamicsWorld()->getDebugDrawer()->getDebugMode(), 3);
        // One loader worker needs at least 40 ms for twenty 2 ms jobs, so the scope normally ends
        // with jobs still queued. A destructor that dropped its queue would leave the count below
        // 20.
        for (int i = 0; i < 20; ++i) {
            engine.loaderScheduler()->submit([&loads] {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ++loads;
            });
        }
    }
    EXPECT_EQ(loads.load(), 20) << "queued loads finish before the services go";
}

TEST(EngineContextResources, MeshesAndTexturesLoadOnTheLoaderWorker) {
    NullKit kit;
    ASSERT_TRUE(kit.ok);
    testsupport::PrivateUserFolder user;
    // Passes no AppState, so construction must cope with a null one.
    EngineContext engine(nullptr, 2);
    ASSERT_NE(engine.meshManager(), nullptr);
    ASSERT_NE(engine.textureManager(), nullptr);
    // Compares addresses: both managers must use the very scheduler whose queue the test above
    // sees drained, not one of their own.
    EXPECT_EQ(engine.meshManager()->scheduler(), engine.loaderScheduler());
    EXPECT_EQ(engine.textureManager()->scheduler(), engine.loaderScheduler());
}
