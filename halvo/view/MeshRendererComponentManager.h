#pragma once

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "halvo/ecs/ComponentManager.h"
#include "halvo/resources/MaterialManager.h"
#include "halvo/view/MeshInstancing.h"
#include "orvel/render/Renderer.h"

namespace orvel {
class DebugLineRenderer;
}

namespace halvo {

class MeshRendererComponentManager;
extern const char MeshRendererComponentName[];

struct MeshRendererImpl : ComponentImpl<MeshRendererComponentManager> {
    // Draws this component's bounding boxes in the debug lines pass.
    void setShowBounds(bool show);
    // Multiplies the colour the program computes (the u_tint uniform); white leaves it as it is.
    void setTint(const glm::vec4& tint);
};

// Draws every entity with a mesh renderer through hardware instancing: one group per (mesh, program,
// tint), one instanced draw per group and part of the mesh (a range of it with one material) in the
// meshes pass. The group's tint goes to the program as the uniform u_tint, the part's material's base
// colour as u_baseColour; components start white, and so does a part whose material has not loaded
// (or that names none, or drawn without a material manager). Optionally draws bounding boxes through
// the debug line renderer in the debug lines pass.
//
// Threading: application thread; `update` fans its per-group work out to the main scheduler and waits.
class MeshRendererComponentManager final
    : public ComponentManager<MeshRendererComponentManager, MeshRendererImpl, MeshRendererComponentName, 65534>,
      public ComponentCreator<MeshRendererImpl, MeshResource, ShaderProgramResource> {
public:
    static constexpr size_t kGrowStep = 512;
    static constexpr uint8_t kShowBoundsFlag = 0x1;
    // ABGR: the world-space axis-aligned box, then the mesh's own box carried by the instance.
    static constexpr uint32_t kWorldBoundsColour = 0xffbe00be;
    static constexpr uint32_t kOrientedBoundsColour = 0xff00bebe;
    static constexpr const char* kTintUniform = "u_tint";
    static constexpr const char* kBaseColourUniform = "u_baseColour";
    // Tints in use are kept, so that a group's variant names its tint; white is variant 0.
    static constexpr size_t kMaxTints = 256;

    using Instancing = MeshInstancing<glm::mat4>;
    using InstanceGroup = Instancing::InstanceGroup;

    // Registers the render callback with `renderer`. The parts' materials are asked of `materials` by
    // name; without it every part is drawn white.
    MeshRendererComponentManager(std::shared_ptr<orvel::TaskScheduler> scheduler, orvel::Renderer* renderer,
                                 std::shared_ptr<orvel::DebugLineRenderer> debugLines,
                                 std::shared_ptr<MaterialManager> materials = nullptr);
    ~MeshRendererComponentManager();

    using ComponentManager::create;
    // Without a program the component belongs to a group that is never drawn.
    std::shared_ptr<MeshRendererImpl> create(EntityImpl* entity, MeshResource mesh,
                                             ShaderProgramResource program) override;

    void onCreate(uint16_t handle, EntityImpl* entity) override;
    void onDestroy(uint16_t handle) override;

    void setShowBounds(uint16_t handle, bool show);
    bool showBounds(uint16_t handle) const { return (boundsFlags_[handle] & kShowBoundsFlag) != 0; }
    // Moves the component into the group of its tint. Past kMaxTints different tints, a new tint is
    // refused and the component keeps its own.
    void setTint(uint16_t handle, const glm::vec4& tint);
    glm::vec4 tint(uint16_t handle) const { return tints_[instancing_.variantOf(handle)]; }
    void setShowAllBounds(bool show) { showAllBounds_ = show; }
    // Off, each group of a mesh is one draw in white, as meshes were drawn before they had parts: for
    // measuring what the parts' draws cost. On by default.
    void setDrawParts(bool parts) { drawParts_ = parts; }
    bool showAllBounds() const { return showAllBounds_; }

    // Refreshes the instances of the changed entities (after the physics write-back).
    void update(const ChangedEntitySet& changed, const DrawnPoses* poses = nullptr);
    void render(orvel::RenderPass pass, const glm::mat4& view, const glm::mat4& projection);

    // The bounding box drawing of one instance: the world-space box of `localBounds` under `world`, and
    // the transform that maps the cube −1 … 1 onto the local box placed by `world`.
    struct InstanceBounds {
        glm::vec3 worldMin, worldMax;
        glm::mat4 orientedBox;
    };
    static InstanceBounds boundsOf(const glm::mat4& world, const glm::vec3& localMin, const glm::vec3& localMax);

    const Instancing& instancing() const { return instancing_; }
    // Whether the meshes pass draws every component: each group's mesh and program have loaded, and
    // so have the materials its parts name.
    bool everyGroupDrawable() const;

private:
    void drawGroups();
    // The base colour a part of material `name` is drawn with; asks for the material the first time.
    glm::vec4 baseColourOf(const std::string& name);
    void drawBounds();

    std::shared_ptr<orvel::DebugLineRenderer> debugLines_;
    bool showAllBounds_ = false;
    bool drawParts_ = true;
    std::vector<uint8_t> boundsFlags_;
    uint32_t shownBoundsCount_ = 0;  // live components with kShowBoundsFlag set
    Instancing instancing_;
    std::vector<glm::vec4> tints_{glm::vec4(1.0f)};
    kit::UniformHandle tintUniform_;
    std::shared_ptr<MaterialManager> materials_;
    // The materials the drawn parts named, held for as long as the manager draws.
    std::unordered_map<std::string, MaterialManager::ResourcePtr> partMaterials_;
    kit::UniformHandle baseColourUniform_;
    // Last, so that the renderer no longer reaches the manager while its other members go.
    orvel::RenderCallbackLink<MeshRendererComponentManager> renderCallback_;
};

}  // namespace halvo
