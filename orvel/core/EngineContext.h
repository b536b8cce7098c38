/*
 * Declares the object that ties the engine's services together and the timer that measures its
 * frames. Code that holds the context reaches a service through its accessor; the context keeps
 * the owning pointers for its whole life. Services are created in the constructor and released in
 * the destructor, so between the two the accessors return filled pointers. The timer is held by
 * value and moves only when its owner calls update, normally once per frame.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "orvel/core/TaskScheduler.h"

namespace halvo {
// Forward declarations are enough for the pointers below; code that calls into a service must
// include that service's own header.
class CollisionShapeManager;
class EntityManager;
class MaterialManager;
class MeshRendererComponentManager;
class MeshSelectableComponentManager;
class MeshManager;
class NavigationMeshManager;
class PrePhysicsLogicComponentManager;
class PreRenderLogicComponentManager;
class RenderCameraComponentManager;
class RigidBodyComponentManager;
class ScriptEngine;
class ScriptManager;
class ShaderProgramManager;
class TextureManager;
class TransformComponentManager;
}  // namespace halvo

namespace orvel {

struct AppState;
class DebugLineRenderer;
class PhysicsWorld;
// The unique_ptr to this type needs the full definition where it is destroyed, so the context's
// destructor has to stay in the source file.
class Renderer;
class SelectionBuffer;

// The last frame's duration, in ticks of the high-resolution counter.
class FrameTimer {
public:
    FrameTimer();
    // Call it once per frame: a second call in the same frame would leave only the short time
    // between the two calls as the duration.
    void update();
    // The duration in seconds between the two latest updates; zero before the first one.
    float frameSeconds() const;

    int64_t now() const { return now_; }
    // After an update this equals now(); the tick of the update before is now() minus delta().
    int64_t last() const { return last_; }
    int64_t delta() const { return delta_; }

private:
    int64_t now_ = 0;
    int64_t last_ = 0;
    int64_t delta_ = 0;
};

// Creates, owns and finally destroys every engine service, in a fixed order; later services receive
// earlier ones. Destruction drains both schedulers, then releases the services in reverse order.
class EngineContext {
public:
    // `hardwareThreads` is what the machine reports; the main scheduler gets one worker fewer (at least one).
    explicit EngineContext(AppState* appState, int hardwareThreads = -1);
    ~EngineContext();
    // Copying is off: a copy would share the services, and its destructor would drain schedulers
    // still in use by the first.
    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

    // Static and free of side effects, so the count can be computed without building a context.
    static uint32_t mainWorkerCount(int hardwareThreads);
    // The working directory three levels up, made absolute.
    static std::filesystem::path computeAssetRoot(const std::filesystem::path& workingDirectory);

    // The pointer given to the constructor, handed back unchanged; the context neither reads
    // through it nor deletes it.
    AppState* appState() const { return appState_; }
    FrameTimer& frameTimer() { return frameTimer_; }

    // The accessors return references to the members themselves. Copy the shared_ptr to keep a
    // service beyond the context, and do not keep the reference.
    const std::shared_ptr<TaskScheduler>& mainScheduler() const { return mainScheduler_; }
    const std::shared_ptr<TaskScheduler>& loaderScheduler() const { return loaderScheduler_; }
    const std::shared_ptr<DebugLineRenderer>& debugLineRenderer() const { return debugLines_; }
    const std::shared_ptr<PhysicsWorld>& physicsWorld() const { return physicsWorld_; }
    const std::shared_ptr<SelectionBuffer>& selectionBuffer() const { return selectionBuffer_; }
    // A plain pointer, since the context is the sole owner; it is dead once the context is
    // destroyed.
    Renderer* renderer() const { return renderer_.get(); }
    const std::shared_ptr<halvo::ScriptEngine>& scriptEngine() const { return scriptEngine_; }

    const std::shared_ptr<halvo::CollisionShapeManager>& collisionShapeManager() const { return collisionShapes_; }
    const std::shared_ptr<halvo::MaterialManager>& materialManager() const { return materials_; }
    const std::shared_ptr<halvo::MeshManager>& meshManager() const { return meshes_; }
    const std::shared_ptr<halvo::NavigationMeshManager>& navigationMeshManager() const { return navigationMeshes_; }
    const std::shared_ptr<halvo::ScriptManager>& scriptManager() const { return scripts_; }
    const std::shared_ptr<halvo::ShaderProgramManager>& shaderProgramManager() const { return shaderPrograms_; }
    const std::shared_ptr<halvo::TextureManager>& textureManager() const { return textures_; }

    const std::shared_ptr<halvo::EntityManager>& entityManager() const { return entities_; }
    const std::shared_ptr<halvo::TransformComponentManager>& transforms() const { return transforms_; }
    const std::shared_ptr<halvo::PrePhysicsLogicComponentManager>& prePhysicsLogic() const { return prePhysicsLogic_; }
    const std::shared_ptr<halvo::PreRenderLogicComponentManager>& preRenderLogic() const { return preRenderLogic_; }
    const std::shared_ptr<halvo::MeshRendererComponentManager>& meshRenderers() const { return meshRenderers_; }
    const std::shared_ptr<halvo::MeshSelectableComponentManager>& meshSelectables() const { return meshSelectables_; }
    const std::shared_ptr<halvo::RigidBodyComponentManager>& rigidBodies() const { return rigidBodies_; }
    const std::shared_ptr<halvo::RenderCameraComponentManager>& renderCameras() const { return renderCameras_; }

private:
    // Not owned, so it is left alone on destruction.
    AppState* appState_;
    FrameTimer frameTimer_;
    // Shared by physics and by the logic and mesh component managers.
    std::shared_ptr<TaskScheduler> mainScheduler_;
    // Has a single worker and serves the asset managers other than the collision shapes.
    std::shared_ptr<TaskScheduler> loaderScheduler_;
    // Passed to both the physics world and the mesh renderers, so it is made before them and
    // released after them.
    std::shared_ptr<DebugLineRenderer> debugLines_;
    std::shared_ptr<PhysicsWorld> physicsWorld_;
    std::shared_ptr<SelectionBuffer> selectionBuffer_;
    // The mesh component managers hold this as a raw pointer and must be released first.
    std::unique_ptr<Renderer> renderer_;
    std::shared_ptr<halvo::ScriptEngine> scriptEngine_;
    // Built with a null argument where the other asset managers receive the loader scheduler.
    std::shared_ptr<halvo::CollisionShapeManager> collisionShapes_;
    std::shared_ptr<halvo::MaterialManager> materials_;
    std::shared_ptr<halvo::MeshManager> meshes_;
    std::shared_ptr<halvo::NavigationMeshManager> navigationMeshes_;
    std::shared_ptr<halvo::ScriptManager> scripts_;
    std::shared_ptr<halvo::ShaderProgramManager> shaderPrograms_;
    std::shared_ptr<halvo::TextureManager> textures_;
    // The component managers below are registered here under their own types; the members keep
    // typed access to the same objects.
    std::shared_ptr<halvo::EntityManager> entities_;
    std::shared_ptr<halvo::TransformComponentManager> transforms_;
    // Two logic managers of separate types, so each has its own registration with the entity
    // manager.
    std::shared_ptr<halvo::PrePhysicsLogicComponentManager> prePhysicsLogic_;
    std::shared_ptr<halvo::PreRenderLogicComponentManager> preRenderLogic_;
    std::shared_ptr<halvo::MeshRendererComponentManager> meshRenderers_;
    std::shared_ptr<halvo::MeshSelectableComponentManager> meshSelectables_;
    std::shared_ptr<halvo::RigidBodyComponentManager> rigidBodies_;
    std::shared_ptr<halvo::RenderCameraComponentManager> renderCameras_;
};

}  // namespace orvel
