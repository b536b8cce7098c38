#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "halvo/sim/SimServices.h"
#include "orvel/core/FrameTimer.h"
#include "orvel/core/TaskScheduler.h"

namespace orvel {
struct AppState;
class DebugLineRenderer;
class FileReader;
class PhysicsWorld;
class Renderer;
class SelectionBuffer;
}  // namespace orvel

namespace halvo {

// Names are enough for the shared pointers below and their getters. The constructor's source file
// includes the full definitions, which creating the objects requires.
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

// The composition root: creates, owns and finally destroys the engine's services and the game's
// resource and component managers built on them, in a fixed order; later services receive earlier
// ones. Destruction drains both schedulers, then releases the services in reverse order.
class EngineContext {
public:
    // `hardwareThreads` is what the machine reports; the main scheduler gets one worker fewer (at least one).
    explicit EngineContext(orvel::AppState* appState, int hardwareThreads = -1);
    // Defined in the source file because destroying the unique pointer to the renderer needs the
    // complete Renderer type, which is only named here.
    ~EngineContext();
    // A copy would share the services with the first context, and the destructor of either would
    // drain schedulers the other still uses.
    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

    // Depends on its argument alone, so it can be called without a context, for example with 4 to
    // get 3.
    static uint32_t mainWorkerCount(int hardwareThreads);
    // Where the shader sources' assets/ folder is, made absolute: the working directory itself when it
    // holds assets/shaders (an installed game), else, for a build's game folder (<build>/game/halvo),
    // the sources three levels up when they hold assets/shaders. Empty otherwise: the game then loads
    // the compiled shaders as they are.
    static std::filesystem::path computeAssetRoot(const std::filesystem::path& workingDirectory);

    orvel::AppState* appState() const { return appState_; }
    // The application's file reader; null without an application (tests and tools).
    orvel::FileReader* fileReader() const;
    // What the simulation runs on, out of the services above.
    SimServices simServices() const;
    orvel::FrameTimer& frameTimer() { return frameTimer_; }

    // This getter and the similar ones below return a reference to the context's own pointer.
    // Copying the shared pointer keeps the service alive beyond the context, while keeping only
    // the reference does not. While the context is being destroyed, a service already released
    // reads as null.
    const std::shared_ptr<orvel::TaskScheduler>& mainScheduler() const { return mainScheduler_; }
    const std::shared_ptr<orvel::TaskScheduler>& loaderScheduler() const { return loaderScheduler_; }
    const std::shared_ptr<orvel::DebugLineRenderer>& debugLineRenderer() const { return debugLines_; }
    const std::shared_ptr<orvel::PhysicsWorld>& physicsWorld() const { return physicsWorld_; }
    const std::shared_ptr<orvel::SelectionBuffer>& selectionBuffer() const { return selectionBuffer_; }
    // A plain pointer without ownership: the context is the sole owner, so it must not be deleted
    // or kept after the context ends.
    orvel::Renderer* renderer() const { return renderer_.get(); }
    const std::shared_ptr<ScriptEngine>& scriptEngine() const { return scriptEngine_; }

    const std::shared_ptr<CollisionShapeManager>& collisionShapeManager() const { return collisionShapes_; }
    const std::shared_ptr<MaterialManager>& materialManager() const { return materials_; }
    const std::shared_ptr<MeshManager>& meshManager() const { return meshes_; }
    const std::shared_ptr<NavigationMeshManager>& navigationMeshManager() const { return navigationMeshes_; }
    const std::shared_ptr<ScriptManager>& scriptManager() const { return scripts_; }
    const std::shared_ptr<ShaderProgramManager>& shaderProgramManager() const { return shaderPrograms_; }
    const std::shared_ptr<TextureManager>& textureManager() const { return textures_; }

    const std::shared_ptr<EntityManager>& entityManager() const { return entities_; }
    const std::shared_ptr<TransformComponentManager>& transforms() const { return transforms_; }
    const std::shared_ptr<PrePhysicsLogicComponentManager>& prePhysicsLogic() const { return prePhysicsLogic_; }
    const std::shared_ptr<PreRenderLogicComponentManager>& preRenderLogic() const { return preRenderLogic_; }
    const std::shared_ptr<MeshRendererComponentManager>& meshRenderers() const { return meshRenderers_; }
    const std::shared_ptr<MeshSelectableComponentManager>& meshSelectables() const { return meshSelectables_; }
    const std::shared_ptr<RigidBodyComponentManager>& rigidBodies() const { return rigidBodies_; }
    const std::shared_ptr<RenderCameraComponentManager>& renderCameras() const { return renderCameras_; }

private:
    // Supplied by the caller and not owned: the destructor leaves it alone, so it has to stay
    // valid for as long as anyone uses it through the context.
    orvel::AppState* appState_;
    // Held by value, which is why its header is included above.
    orvel::FrameTimer frameTimer_;
    // From here down the order of declaration matters. Members are destroyed from last to first,
    // which is the same order the destructor spells out. When the constructor throws, the
    // destructor does not run and this order alone decides: component managers go first, the
    // schedulers last. A new member belongs after the services it uses, with a matching reset in
    // the destructor.
    std::shared_ptr<orvel::TaskScheduler> mainScheduler_;
    std::shared_ptr<orvel::TaskScheduler> loaderScheduler_;
    std::shared_ptr<orvel::DebugLineRenderer> debugLines_;
    std::shared_ptr<orvel::PhysicsWorld> physicsWorld_;
    std::shared_ptr<orvel::SelectionBuffer> selectionBuffer_;
    // Managers that draw get a plain pointer to it, so it stands above them here and is destroyed
    // after them.
    std::unique_ptr<orvel::Renderer> renderer_;
    std::shared_ptr<ScriptEngine> scriptEngine_;
    std::shared_ptr<CollisionShapeManager> collisionShapes_;
    std::shared_ptr<MaterialManager> materials_;
    std::shared_ptr<MeshManager> meshes_;
    std::shared_ptr<NavigationMeshManager> navigationMeshes_;
    std::shared_ptr<ScriptManager> scripts_;
    std::shared_ptr<ShaderProgramManager> shaderPrograms_;
    std::shared_ptr<TextureManager> textures_;
    // Stands above the component managers registered with it, so the context gives up its own
    // shares in those first.
    std::shared_ptr<EntityManager> entities_;
    std::shared_ptr<TransformComponentManager> transforms_;
    std::shared_ptr<PrePhysicsLogicComponentManager> prePhysicsLogic_;
    std::shared_ptr<PreRenderLogicComponentManager> preRenderLogic_;
    std::shared_ptr<MeshRendererComponentManager> meshRenderers_;
    std::shared_ptr<MeshSelectableComponentManager> meshSelectables_;
    std::shared_ptr<RigidBodyComponentManager> rigidBodies_;
    std::shared_ptr<RenderCameraComponentManager> renderCameras_;
};

}  // namespace halvo
