/*
 * Builds the engine's services in dependency order and takes them down again. The schedulers come
 * first, then scripting, drawing and physics, then the asset managers, and last the entity manager
 * with its component managers, which receive the services made before them. Destruction first
 * waits for both schedulers, then releases users before what they use. The frame timer stands
 * apart and is advanced by calling update.
 */
#include "orvel/core/EngineContext.h"

#include <thread>

#include "halvo/ecs/LogicComponentManager.h"
#include "halvo/ecs/MeshRendererComponentManager.h"
#include "halvo/ecs/MeshSelectableComponentManager.h"
#include "halvo/ecs/RenderCameraComponentManager.h"
#include "halvo/ecs/RigidBodyComponentManager.h"
#include "halvo/ecs/TransformComponentManager.h"
#include "halvo/resources/CollisionShapeManager.h"
#include "halvo/resources/MaterialManager.h"
#include "halvo/resources/MeshManager.h"
#include "halvo/resources/NavigationMeshManager.h"
#include "halvo/resources/ScriptManager.h"
#include "halvo/resources/ShaderProgramManager.h"
#include "halvo/resources/TextureManager.h"
#include "halvo/script/MathBindings.h"
#include "halvo/script/ScriptEngine.h"
#include "orvel/core/DebugLineRenderer.h"
#include "orvel/core/Timer.h"
#include "orvel/physics/PhysicsWorld.h"
#include "orvel/render/Renderer.h"
#include "orvel/render/SelectionBuffer.h"

namespace orvel {

namespace {
// Bullet's debug drawing mode of the engine: wireframe and bounding boxes.
constexpr int kPhysicsDebugMode = 3;
constexpr uint16_t kDebugLineView = 3;
// Picking draws into view 4 and copies its result for read-back in view 5.
constexpr uint16_t kPickingView = 4;
constexpr uint16_t kPickingCopyView = 5;
constexpr float kPickingNear = 0.1f;
constexpr float kPickingFar = 1000.0f;
}  // namespace

// Starting from the current tick makes the first update measure the time since construction, not
// since tick zero.
FrameTimer::FrameTimer() : last_(hpCounter()) {}

void FrameTimer::update() {
    now_ = hpCounter();
    // The difference must be taken before last_ is overwritten.
    delta_ = now_ - last_;
    last_ = now_;
}

// Divides in double, so large tick counts keep their precision until the final narrowing: 160000
// ticks at 10000000 per second give 0.016.
float FrameTimer::frameSeconds() const { return float(double(delta_) / double(hpFrequency())); }

// 8 hardware threads give 7 workers; 2, 1, 0 and negative counts all give 1.
uint32_t EngineContext::mainWorkerCount(int hardwareThreads) {
    const int workers = hardwareThreads - 1;
    return workers > 1 ? uint32_t(workers) : 1u;
}

// Works on the text of the path, so symbolic links are not resolved. From /a/b/c/d the normalised
// result is /a/ with a trailing separator, which the parent step strips to /a; from /a/b/c it is
// the root itself, which is kept.
std::filesystem::path EngineContext::computeAssetRoot(const std::filesystem::path& workingDirectory) {
    std::filesystem::path root = std::filesystem::absolute(workingDirectory / ".." / ".." / "..").lexically_normal();
    if (!root.has_filename() && root != root.root_path()) {
        root = root.parent_path();
    }
    return root;
}

EngineContext::EngineContext(AppState* appState, int hardwareThreads) : appState_(appState) {
    if (hardwareThreads < 0) {
        // The library may answer 0 when the count is unknown; mainWorkerCount turns that into one
        // worker.
        hardwareThreads = int(std::thread::hardware_concurrency());
    }
    mainScheduler_ = std::make_shared<TaskScheduler>(mainWorkerCount(hardwareThreads));
    loaderScheduler_ = std::make_shared<TaskScheduler>(1);

    scriptEngine_ = std::make_shared<halvo::ScriptEngine>();
    // The math types are registered before the script manager receives the engine.
    scriptEngine_->registerTypes(halvo::registerMathTypes);

    debugLines_ = std::make_shared<DebugLineRenderer>(kDebugLineView);
    selectionBuffer_ = std::make_shared<SelectionBuffer>(kPickingView, kPickingCopyView, kPickingNear, kPickingFar);
    renderer_ = std::make_unique<Renderer>();
    physicsWorld_ = std::make_shared<PhysicsWorld>(debugLines_, mainScheduler_);
    // The world may have no debug drawer, in which case there is no mode to set.
    if (btIDebugDraw* drawer = physicsWorld_->dynamicsWorld()->getDebugDrawer()) {
        drawer->setDebugMode(kPhysicsDebugMode);
    }

    collisionShapes_ = std::make_shared<halvo::CollisionShapeManager>(nullptr);
    // The working directory is read once here, so changing it later does not move the root given
    // to the shader manager.
    const std::filesystem::path assetRoot = computeAssetRoot(std::filesystem::current_path());
    shaderPrograms_ = std::make_shared<halvo::ShaderProgramManager>(loaderScheduler_, assetRoot);
    meshes_ = std::make_shared<halvo::MeshManager>(loaderScheduler_);
    navigationMeshes_ = std::make_shared<halvo::NavigationMeshManager>(loaderScheduler_);
    textures_ = std::make_shared<halvo::TextureManager>(loaderScheduler_);
    materials_ = std::make_shared<halvo::MaterialManager>(loaderScheduler_);
    scripts_ = std::make_shared<halvo::ScriptManager>(loaderScheduler_, scriptEngine_);

    entities_ = std::make_shared<halvo::EntityManager>();
    transforms_ = std::make_shared<halvo::TransformComponentManager>();
    // The type given here is the key for the manager, so it must match the object passed with it.
    entities_->registerComponentManager(typeid(halvo::TransformComponentManager), transforms_);
    prePhysicsLogic_ = std::make_shared<halvo::PrePhysicsLogicComponentManager>(mainScheduler_);
    entities_->registerComponentManager(typeid(halvo::PrePhysicsLogicComponentManager), prePhysicsLogic_);
    preRenderLogic_ = std::make_shared<halvo::PreRenderLogicComponentManager>(mainScheduler_);
    entities_->registerComponentManager(typeid(halvo::PreRenderLogicComponentManager), preRenderLogic_);
    // The renderer goes in as a raw pointer, here and for the selectables below, so it has to
    // outlive both managers.
    meshRenderers_ =
        std::make_shared<halvo::MeshRendererComponentManager>(mainScheduler_, renderer_.get(), debugLines_);
    entities_->registerComponentManager(typeid(halvo::MeshRendererComponentManager), meshRenderers_);
    meshSelectables_ =
        std::make_shared<halvo::MeshSelectableComponentManager>(mainScheduler_, renderer_.get(), selectionBuffer_);
    entities_->registerComponentManager(typeid(halvo::MeshSelectableComponentManager), meshSelectables_);
    rigidBodies_ = std::make_shared<halvo::RigidBodyComponentManager>(physicsWorld_);
    entities_->registerComponentManager(typeid(halvo::RigidBodyComponentManager), rigidBodies_);
    renderCameras_ = std::make_shared<halvo::RenderCameraComponentManager>();
    entities_->registerComponentManager(typeid(halvo::RenderCameraComponentManager), renderCameras_);
}

EngineContext::~EngineContext() {
    // Queued work may still use the services, so both schedulers are drained before the first one
    // is released.
    mainScheduler_->wait();
    loaderScheduler_->wait();
    // Each reset gives up only this object's reference; a shared service that someone else still
    // holds lives on.
    renderCameras_.reset();
    rigidBodies_.reset();
    meshSelectables_.reset();
    meshRenderers_.reset();
    preRenderLogic_.reset();
    prePhysicsLogic_.reset();
    transforms_.reset();
    entities_.reset();
    textures_.reset();
    shaderPrograms_.reset();
    scripts_.reset();
    navigationMeshes_.reset();
    meshes_.reset();
    materials_.reset();
    collisionShapes_.reset();
    scriptEngine_.reset();
    // Safe only after the mesh managers above have been released, since they were given this raw
    // pointer.
    renderer_.reset();
    selectionBuffer_.reset();
    physicsWorld_.reset();
    debugLines_.reset();
    // The schedulers go last because the services above were built with references to them.
    loaderScheduler_.reset();
    mainScheduler_.reset();
}

}  // namespace orvel
