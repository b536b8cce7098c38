// Reload cycles: a developer presses "Reload mission" and every resource reload again and again, each
// time before the loads of the previous press have finished. Once the loads have caught up, the game
// holds exactly what it held after the first load (entities, components, resources, kit handles) and
// still draws the mission.
//
// HALVO_RELOAD_CYCLES sets the number of cycles (default 200) for a longer run by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>

#include "CachingShaderCompiler.h"
#include "halvo/ecs/EntityManager.h"
#include "halvo/ecs/LogicComponentManager.h"
#include "halvo/ecs/RigidBodyComponentManager.h"
#include "halvo/ecs/TransformComponentManager.h"
#include "halvo/game/EngineContext.h"
#include "halvo/resources/CollisionShapeManager.h"
#include "halvo/resources/MaterialManager.h"
#include "halvo/resources/MeshManager.h"
#include "halvo/resources/NavigationMeshManager.h"
#include "halvo/resources/ShaderProgramManager.h"
#include "halvo/resources/TextureManager.h"
#include "halvo/script/ScriptEngine.h"
#include "halvo/script/ScriptManager.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Mission.h"
#include "halvo/view/MeshRendererComponentManager.h"
#include "halvo/view/MeshSelectableComponentManager.h"
#include "halvo/view/RenderCameraComponentManager.h"
#include "kit/Recording.h"
#include "kit/kit.h"
#include "orvel/assets/Mesh.h"
#include "orvel/core/Log.h"
#include "orvel/render/Renderer.h"
#include "support/GameOnNullKit.h"

using testsupport::GameOnNullKit;
using namespace halvo;

namespace {

constexpr int kDefaultCycles = 200;
// Frames after the loads have finished: the mission record's first update, then the kit's deferred
// destructions of what the reloads replaced.
constexpr int kFramesToCatchUp = 4;

int cycleCount() {
    if (const char* text = std::getenv("HALVO_RELOAD_CYCLES")) {
        const int cycles = std::atoi(text);
        if (cycles > 0) return cycles;
    }
    return kDefaultCycles;
}

// Everything that lives while the game runs, counted where it is kept.
struct LiveCounts {
    size_t entities = 0;
    uint32_t transforms = 0, prePhysicsLogic = 0, preRenderLogic = 0, rigidBodies = 0, renderCameras = 0,
             meshRenderers = 0, meshSelectables = 0;
    uint32_t collisionShapes = 0, materials = 0, meshes = 0, navigationMeshes = 0, scripts = 0, shaderPrograms = 0,
             textures = 0;
    uint32_t kitShaders = 0, kitPrograms = 0, kitTextures = 0, kitFrameBuffers = 0, kitVertexBuffers = 0,
             kitIndexBuffers = 0, kitDynamicVertexBuffers = 0, kitDynamicIndexBuffers = 0, kitUniforms = 0;
    uint32_t gameObjects = 0;

    static LiveCounts of(GameOnNullKit& game) {
        halvo::EngineContext& e = game.engine();
        LiveCounts c;
        c.entities = e.entityManager()->indexCount() - e.entityManager()->freeIndexCount();
        c.transforms = e.transforms()->count();
        c.prePhysicsLogic = e.prePhysicsLogic()->count();
        c.preRenderLogic = e.preRenderLogic()->count();
        c.rigidBodies = e.rigidBodies()->count();
        c.renderCameras = e.renderCameras()->count();
        c.meshRenderers = e.meshRenderers()->count();
        c.meshSelectables = e.meshSelectables()->count();
        c.collisionShapes = e.collisionShapeManager()->liveCount();
        c.materials = e.materialManager()->liveCount();
        c.meshes = e.meshManager()->liveCount();
        c.navigationMeshes = e.navigationMeshManager()->liveCount();
        c.scripts = e.scriptManager()->liveCount();
        c.shaderPrograms = e.shaderProgramManager()->liveCount();
        c.textures = e.textureManager()->liveCount();
        const kit::Stats& s = *kit::getStats();
        c.kitShaders = s.numShaders;
        c.kitPrograms = s.numPrograms;
        c.kitTextures = s.numTextures;
        c.kitFrameBuffers = s.numFrameBuffers;
        c.kitVertexBuffers = s.numVertexBuffers;
        c.kitIndexBuffers = s.numIndexBuffers;
        c.kitDynamicVertexBuffers = s.numDynamicVertexBuffers;
        c.kitDynamicIndexBuffers = s.numDynamicIndexBuffers;
        c.kitUniforms = s.numUniforms;
        c.gameObjects = game.game().world().objectCount();
        return c;
    }

    bool operator==(const LiveCounts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LiveCounts& c) {
    return out << "entities " << c.entities << ", components " << c.transforms << "/" << c.prePhysicsLogic << "/"
               << c.preRenderLogic << "/" << c.rigidBodies << "/" << c.renderCameras << "/" << c.meshRenderers << "/"
               << c.meshSelectables << " (transform/pre-physics/pre-render/body/camera/renderer/selectable)"
               << ", resources " << c.collisionShapes << "/" << c.materials << "/" << c.meshes << "/"
               << c.navigationMeshes << "/" << c.scripts << "/" << c.shaderPrograms << "/" << c.textures
               << " (shape/material/mesh/navigation/script/program/texture)"
               << ", kit " << c.kitShaders << "/" << c.kitPrograms << "/" << c.kitTextures << "/" << c.kitFrameBuffers
               << "/" << c.kitVertexBuffers << "/" << c.kitIndexBuffers << "/" << c.kitDynamicVertexBuffers << "/"
               << c.kitDynamicIndexBuffers << "/" << c.kitUniforms
               << " (shader/program/texture/frame buffer/vb/ib/dynamic vb/dynamic ib/uniform)"
               << ", game objects " << c.gameObjects;
}

// What the last frame drew of the mission: the terrain's draws and the meshes' instanced draws and instances.
struct DrawnMission {
    uint32_t terrainDraws = 0;
    uint32_t meshDraws = 0;
    uint32_t meshInstances = 0;

    static DrawnMission ofLastFrame() {
        DrawnMission drawn;
        const kit::RecordedFrame* frame = kit::lastRecordedFrame();
        if (frame == nullptr) return drawn;
        if (const kit::RecordedView* terrain = frame->findView(kit::ViewId(orvel::RenderPass::Terrain))) {
            for (const kit::RecordedDraw& draw : terrain->draws) {
                if (!draw.touchOnly && kit::isValid(draw.program)) ++drawn.terrainDraws;
            }
        }
        if (const kit::RecordedView* meshes = frame->findView(kit::ViewId(orvel::RenderPass::Meshes))) {
            for (const kit::RecordedDraw& draw : meshes->draws) {
                // The sky shares the pass: its draws are the ones there without instances.
                if (draw.touchOnly || !kit::isValid(draw.program) || !kit::isValid(draw.instanceBuffer)) continue;
                ++drawn.meshDraws;
                drawn.meshInstances += draw.instanceCount;
            }
        }
        return drawn;
    }

    bool operator==(const DrawnMission&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DrawnMission& d) {
    return out << d.terrainDraws << " terrain draws, " << d.meshDraws << " mesh draws of " << d.meshInstances
               << " instances";
}

void reloadEveryResourceKind(halvo::EngineContext& engine) {
    engine.collisionShapeManager()->reloadAll();
    engine.materialManager()->reloadAll();
    engine.meshManager()->reloadAll();
    engine.navigationMeshManager()->reloadAll();
    engine.scriptManager()->reloadAll();
    engine.shaderProgramManager()->reloadAll();
    engine.textureManager()->reloadAll();
}

// Loads the mission and everything it asks for, then lets the kit catch up.
void loadCompletely(GameOnNullKit& game) {
    ASSERT_TRUE(game.runUntil([&] { return game.game().mission()->state() == Mission::State::Loaded; }));
    game.settle();
    game.frames(kFramesToCatchUp);
    game.settle();
    game.frames(kFramesToCatchUp);
}

// The instances the meshes pass draws when it draws every mesh renderer once for each part of its mesh
// (a group without parts is one).
uint32_t instancesOfEveryPart(halvo::EngineContext& engine) {
    uint32_t instances = 0;
    engine.meshRenderers()->instancing().forEachGroup([&](const MeshRendererComponentManager::InstanceGroup& group) {
        const std::shared_ptr<orvel::Mesh> mesh = group.mesh->value();
        if (!mesh) return;
        for (const orvel::MeshGroup& meshGroup : mesh->contents()->groups) {
            instances += group.size() * uint32_t(std::max<size_t>(1, meshGroup.primitives.size()));
        }
    });
    return instances;
}

TEST(ReloadCycles, ReloadsOverLoadsInFlightEndWithWhatTheFirstLoadHadAndTheMissionDrawn) {
    GameOnNullKit game;
    ASSERT_TRUE(game.ok());
    game.game().loadMission(GameContext::kDefaultMission);
    loadCompletely(game);
    const LiveCounts first = LiveCounts::of(game);
    const DrawnMission drawnFirst = DrawnMission::ofLastFrame();
    ASSERT_GT(first.gameObjects, 0u) << "the default mission places units and trees";
    ASSERT_GT(drawnFirst.terrainDraws, 0u);
    ASSERT_EQ(drawnFirst.meshInstances, instancesOfEveryPart(game.engine()))
        << "every mesh renderer drawn once for each part of its mesh, " << first.meshRenderers << " renderers";
    ASSERT_TRUE(testsupport::installCachingShaderCompiler(game.sandbox().gameDir()));

    const int cycles = cycleCount();
    int64_t mostQueued = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        game.game().loadMission(GameContext::kDefaultMission);
        reloadEveryResourceKind(game.engine());
        game.frame();
        mostQueued = std::max(mostQueued, game.engine().loaderScheduler()->pendingCount());
    }
    EXPECT_GT(mostQueued, 1) << "the clicks came while loads were still queued";

    loadCompletely(game);
    const LiveCounts after = LiveCounts::of(game);
    EXPECT_EQ(after, first) << "after " << cycles << " cycles";
    EXPECT_EQ(DrawnMission::ofLastFrame(), drawnFirst);
}

// The script engine's functions are numbered from 0; the game registers and compiles a few thousand.
constexpr int kFunctionIdsSearched = 1 << 16;

// The mission's modules the script engine still keeps, the discarded ones included: each keeps its
// own "LoadMission" until the engine frees it.
int missionModulesAlive(halvo::EngineContext& engine) {
    asIScriptEngine* scripts = engine.scriptEngine()->engine();
    int alive = 0;
    for (int id = 0; id < kFunctionIdsSearched; ++id) {
        const asIScriptFunction* function = scripts->GetFunctionById(id);
        if (function != nullptr && function->GetFuncType() == AngelScript::asFUNC_SCRIPT &&
            std::string_view(function->GetName()) == Mission::kLoadFunction) {
            ++alive;
        }
    }
    return alive;
}

// "Reload scripts" on the default mission, pressed again and again with "Reload mission" in between,
// the rebuilds running on the loader thread next to the frames that clear and refill the world (a
// press while a reload is still queued joins it): every rebuild is clean, the script engine ends with
// the mission's one module, and the mission still runs.
TEST(ReloadCyclesConcurrent, ScriptReloadsOfTheDefaultMissionLogNoErrorAndLeaveOneModule) {
    constexpr int kReloads = 100;
    GameOnNullKit game;
    ASSERT_TRUE(game.ok());
    const std::filesystem::path logPath = game.sandbox().gameDir() / orvel::kLogFileName;
    ASSERT_TRUE(orvel::openLogFile(logPath));
    game.game().loadMission(GameContext::kDefaultMission);
    loadCompletely(game);
    const uint16_t objects = game.game().world().objectCount();
    ASSERT_GT(objects, 0u);

    for (int reload = 0; reload < kReloads; ++reload) {
        game.game().loadMission(GameContext::kDefaultMission);
        game.engine().scriptManager()->reloadAll();
        game.frame();
    }
    loadCompletely(game);
    game.game().loadMission(GameContext::kDefaultMission);
    game.frame();
    orvel::closeLogFile();

    EXPECT_EQ(game.engine().scriptEngine()->engine()->GetModuleCount(), 1u);
    EXPECT_EQ(missionModulesAlive(game.engine()), 1) << "discarded modules are still alive";
    std::ifstream log(logPath);
    const std::regex errorLine(R"(^ *[0-9.]+ error )");
    for (std::string line; std::getline(log, line);) {
        EXPECT_FALSE(std::regex_search(line, errorLine)) << line;
    }
    EXPECT_EQ(game.game().world().objectCount(), objects) << "the rebuilt mission places its objects";
}

}  // namespace
