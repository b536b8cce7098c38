/*
 * Builds the engine's services in the constructor and hands them on: the resource managers take
 * the loader's scheduler, the component managers take the main scheduler, the renderer or the
 * physics world as they need, and are registered with the entity manager by type. The physics
 * world is built on another thread while the constructor goes on, and is joined before the rigid
 * bodies need it. Two static helpers work out the worker count and the folder of the shader
 * sources. GameContext keeps a plain pointer to this object and still calls the script engine
 * while it is destroyed, so the engine must outlive the game.
 */
#include "halvo/game/EngineContext.h"

#include <future>
#include <system_error>
#include <thread>

#include "halvo/ecs/LogicComponentManager.h"
#include "halvo/ecs/RigidBodyComponentManager.h"
#include "halvo/ecs/TransformComponentManager.h"
#include "halvo/resources/CollisionShapeManager.h"
#include "halvo/resources/MaterialManager.h"
#include "halvo/resources/MeshManager.h"
#include "halvo/resources/NavigationMeshManager.h"
#include "halvo/resources/ShaderProgramManager.h"
#include "halvo/resources/TextureManager.h"
#include "halvo/script/MathBindings.h"
#include "halvo/script/ScriptEngine.h"
#include "halvo/script/ScriptManager.h"
#include "halvo/view/MeshRendererComponentManager.h"
#include "halvo/view/MeshSelectableComponentManager.h"
#include "halvo/view/RenderCameraComponentManager.h"
#include "orvel/assets/ShaderCache.h"
#include "orvel/core/CacheFolder.h"
#include "orvel/physics/PhysicsWorld.h"
#include "orvel/platform/Platform.h"
#include "orvel/render/DebugLineRenderer.h"
#include "orvel/render/Renderer.h"
#include "orvel/render/SelectionBuffer.h"

namespace halvo {

namespace {
// Bullet's debug drawing mode of the engine: wireframe and bounding boxes.
constexpr int kPhysicsDebugMode = 3;
constexpr uint16_t kDebugLineView = 3;
// The shader sources below an asset root, and the two folders a build's game folder is in below its
// build folder (game/halvo).
constexpr const char* kAssetsFolder = "assets";
constexpr const char* kShaderSourcesFolder = "shaders";
constexpr const char* kBuildGamesFolder = "game";
constexpr const char* kBuildGameFolder = "halvo";
// The game's compiled shaders, below the user's cache folder.
constexpr const char* kShaderCacheFolder = "halvo/shaders";
// Picking draws into view 4 and copies its result for read-back in view 5.
constexpr uint16_t kPickingView = 4;
constexpr uint16_t kPickingCopyView = 5;
constexpr float kPickingNear = 0.1f;
constexpr float kPickingFar = 1000.0f;
}  // namespace

// The subtraction is done on signed numbers, so a count of 0 gives -1 and then one worker instead
// of wrapping to a huge unsigned value. 8 threads give 7 workers; 2, 1 and 0 all give 1.
uint32_t EngineContext::mainWorkerCount(int hardwareThreads) {
    const int workers = hardwareThreads - 1;
    return workers > 1 ? uint32_t(workers) : 1u;
}

// The file system calls here report through an error code, so a folder that cannot be read counts
// as not found and throws nothing. A build run from /src/build/game/halvo yields /src, provided
// /src/assets/shaders exists. With a slash at its end the path has an empty file name, which is
// why the names are compared on its parent then.
std::filesystem::path EngineContext::computeAssetRoot(const std::filesystem::path& workingDirectory) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(workingDirectory, error).lexically_normal();
    if (error) return {};
    // An installed game keeps the shader sources inside its data folder.
    if (std::filesystem::is_directory(folder / kAssetsFolder / kShaderSourcesFolder, error)) return folder;
    // A build's game folder sits at <sources>/<build>/game/halvo; any other folder's surroundings are
    // not the game's, whatever they hold.
    const std::filesystem::path game = folder.has_filename() ? folder : folder.parent_path();
    if (game.filename() != kBuildGameFolder || game.parent_path().filename() != kBuildGamesFolder) return {};
    // Three steps up: from /src/build/game/halvo to game, then build, then /src. The build
    // folder's own name is not checked.
    const std::filesystem::path sources = game.parent_path().parent_path().parent_path();
    if (!std::filesystem::is_directory(sources / kAssetsFolder / kShaderSourcesFolder, error)) return {};
    return sources;
}

EngineContext::EngineContext(orvel::AppState* appState, int hardwareThreads) : appState_(appState) {
    // A negative count, the default, asks the machine. The standard library may answer 0 when it
    // cannot tell, which still ends in one worker; a caller's 0 is kept as it is.
    if (hardwareThreads < 0) {
        hardwareThreads = int(std::thread::hardware_concurrency());
    }
    mainScheduler_ = std::make_shared<orvel::TaskScheduler>(mainWorkerCount(hardwareThreads));
    loaderScheduler_ = std::make_shared<orvel::TaskScheduler>(1, nullptr, "Loader thread");

    scriptEngine_ = std::make_shared<ScriptEngine>();
    // The math types go in before the script manager is given this engine; GameContext registers
    // the game's own types later, once its world exists.
    scriptEngine_->registerTypes(registerMathTypes);

    debugLines_ = std::make_shared<orvel::DebugLineRenderer>(kDebugLineView);
    // Bullet makes its collision pools (megabytes, every element touched) while the rest of the engine is
    // built: the physics world is made on a thread of its own and taken over before the first component
    // manager that needs it. Nothing else uses Bullet meanwhile.
    std::future<std::shared_ptr<orvel::PhysicsWorld>> physicsWorld =
        std::async(std::launch::async, [lines = debugLines_, scheduler = mainScheduler_] {
            // The lambda holds its own references to the debug lines and the scheduler, so this
            // thread reads no member while the constructor is still assigning others. Both must
            // therefore exist before it starts.
            return std::make_shared<orvel::PhysicsWorld>(lines, scheduler);
        });
    selectionBuffer_ =
        std::make_shared<orvel::SelectionBuffer>(kPickingView, kPickingCopyView, kPickingNear, kPickingFar);
    renderer_ = std::make_unique<orvel::Renderer>();

    collisionShapes_ = std::make_shared<CollisionShapeManager>(nullptr);
    const std::filesystem::path assetRoot = computeAssetRoot(std::filesystem::current_path());
    std::shared_ptr<orvel::ShaderCache> shaderCache;
    // With no cache folder for the user the cache pointer stays null and is passed on like that.
    if (const std::filesystem::path cacheFolder = orvel::userCacheFolder(); !cacheFolder.empty()) {
        shaderCache = std::make_shared<orvel::ShaderCache>(cacheFolder / kShaderCacheFolder);
    }
    shaderPrograms_ = std::make_shared<ShaderProgramManager>(loaderScheduler_, assetRoot, std::move(shaderCache));
    meshes_ = std::make_shared<MeshManager>(loaderScheduler_);
    navigationMeshes_ = std::make_shared<NavigationMeshManager>(loaderScheduler_);
    textures_ = std::make_shared<TextureManager>(loaderScheduler_);
    materials_ = std::make_shared<MaterialManager>(loaderScheduler_);
    scripts_ = std::make_shared<ScriptManager>(loaderScheduler_, scriptEngine_);

    entities_ = std::make_shared<EntityManager>();
    transforms_ = std::make_shared<TransformComponentManager>();
    entities_->registerComponentManager(typeid(TransformComponentManager), transforms_);
    prePhysicsLogic_ = std::make_shared<PrePhysicsLogicComponentManager>(mainScheduler_);
    entities_->registerComponentManager(typeid(PrePhysicsLogicComponentManager), prePhysicsLogic_);
    preRenderLogic_ = std::make_shared<PreRenderLogicComponentManager>(mainScheduler_);
    entities_->registerComponentManager(typeid(PreRenderLogicComponentManager), preRenderLogic_);
    // Takes the renderer as a plain pointer, as the selectables below do, so neither may be used
    // once the renderer is gone. The materials must have been made by now.
    meshRenderers_ =
        std::make_shared<MeshRendererComponentManager>(mainScheduler_, renderer_.get(), debugLines_, materials_);
    entities_->registerComponentManager(typeid(MeshRendererComponentManager), meshRenderers_);
    meshSelectables_ =
        std::make_shared<MeshSelectableComponentManager>(mainScheduler_, renderer_.get(), selectionBuffer_);
    entities_->registerComponentManager(typeid(MeshSelectableComponentManager), meshSelectables_);
    // Waits for the thread if it is still building, and rethrows here whatever the physics world's
    // constructor threw. The future can be read only once.
    physicsWorld_ = physicsWorld.get();
    // The world may have no debug drawer; the mode is then left unset.
    if (btIDebugDraw* drawer = physicsWorld_->dynamicsWorld()->getDebugDrawer()) {
        drawer->setDebugMode(kPhysicsDebugMode);
    }
    rigidBodies_ = std::make_shared<RigidBodyComponentManager>(physicsWorld_);
    entities_->registerComponentManager(typeid(RigidBodyComponentManager), rigidBodies_);
    renderCameras_ = std::make_shared<RenderCameraComponentManager>();
    entities_->registerComponentManager(typeid(RenderCameraComponentManager), renderCameras_);
}

orvel::FileReader* EngineContext::fileReader() const {
    // The reader stays the application's property; callers get a borrowed pointer.
    return appState_ != nullptr ? appState_->fileReader.get() : nullptr;
}

SimServices EngineContext::simServices() const {
    return SimServices{.entities = entities_,
                       .transforms = transforms_,
                       .rigidBodies = rigidBodies_,
                       .physicsWorld = physicsWorld_,
                       .collisionShapes = collisionShapes_,
                       .navigationMeshes = navigationMeshes_,
                       .fileReader = fileReader(),
                       .loader = loaderScheduler()};
}

EngineContext::~EngineContext() {
    // Both waits come before the first release, since queued tasks may still use the managers they
    // were started for.
    mainScheduler_->wait();
    loaderScheduler_->wait();
    // Each reset of a shared pointer gives up only this object's reference: a service someone else
    // still holds lives on past its line.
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
    // The renderer has a single owner, so it is destroyed right here, after the mesh managers that
    // hold its plain pointer were released.
    renderer_.reset();
    selectionBuffer_.reset();
    // Released after the rigid bodies built on it, and before the debug lines and the main
    // scheduler it was given.
    physicsWorld_.reset();
    debugLines_.reset();
    loaderScheduler_.reset();
    mainScheduler_.reset();
}

}  // namespace halvo
