/*
 * Draws the meshes of entities as instanced groups, one per combination of mesh, program and tint,
 * and outlines their bounds with debug lines on request. Creating a component puts its instance in
 * a group, and `update` then rewrites the matrices of changed entities. `render` uploads and draws
 * the groups in the mesh pass and the bounds in the debug line pass. A tint is an index into
 * `tints_` and doubles as the group's variant, so changing it moves the instance to another group.
 * Materials are requested by name while drawing.
 */
#include "halvo/view/MeshRendererComponentManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "orvel/assets/Mesh.h"
#include "orvel/assets/Program.h"
#include "orvel/core/Log.h"
#include "orvel/render/DebugLineRenderer.h"
#include "orvel/render/InstanceLayout.h"

namespace halvo {

const char MeshRendererComponentName[] = "MeshRenderer";

void MeshRendererImpl::setShowBounds(bool show) { manager->setShowBounds(handle, show); }
void MeshRendererImpl::setTint(const glm::vec4& tint) { manager->setTint(handle, tint); }

// The instancing keeps the vertex layout by reference, so the object `instanceMatrixLayout()`
// gives must outlive this manager.
MeshRendererComponentManager::MeshRendererComponentManager(std::shared_ptr<orvel::TaskScheduler> scheduler,
                                                           orvel::Renderer* renderer,
                                                           std::shared_ptr<orvel::DebugLineRenderer> debugLines,
                                                           std::shared_ptr<MaterialManager> materials)
    : debugLines_(std::move(debugLines)),
      instancing_(std::move(scheduler), orvel::instanceMatrixLayout()),
      materials_(std::move(materials)),
      renderCallback_(renderer, this) {}

// The uniforms are created by the first `drawGroups`, so a manager that never drew has none to
// destroy.
MeshRendererComponentManager::~MeshRendererComponentManager() {
    if (kit::isValid(tintUniform_)) kit::destroy(tintUniform_);
    if (kit::isValid(baseColourUniform_)) kit::destroy(baseColourUniform_);
}

// The instance joins with variant 0 and so draws with `tints_[0]` until `setTint` moves it.
// Without a mesh the component exists but belongs to no group, and nothing is drawn for it.
std::shared_ptr<MeshRendererImpl> MeshRendererComponentManager::create(EntityImpl* entity, MeshResource mesh,
                                                                       ShaderProgramResource program) {
    instancing_.findTransforms(entity);
    return createWith(entity, [&](uint16_t handle) {
        // The zero matrix is replaced in the frame the entity's transform shows up as changed.
        instancing_.add(handle, mesh, program, glm::mat4(0.0f));
        boundsFlags_[handle] = 0;
    });
}

// The per-handle arrays must reach `handle` before `create` adds the instance, because `add` and
// the flag write index them unchecked.
void MeshRendererComponentManager::onCreate(uint16_t handle, EntityImpl*) {
    instancing_.grow(handle);
    growFor(boundsFlags_, handle, kGrowStep, uint8_t(0));
}

void MeshRendererComponentManager::onDestroy(uint16_t handle) {
    instancing_.remove(handle);
    // Goes through the setter before the flags are zeroed, so a component destroyed with its
    // bounds shown is taken off `shownBoundsCount_`.
    setShowBounds(handle, false);
    boundsFlags_[handle] = 0;
}

// The count changes only when the flag does, so repeating a call leaves it right; `drawBounds`
// relies on it to skip its walk.
void MeshRendererComponentManager::setShowBounds(uint16_t handle, bool show) {
    const bool shown = (boundsFlags_[handle] & kShowBoundsFlag) != 0;
    if (show && !shown) {
        boundsFlags_[handle] |= kShowBoundsFlag;
        ++shownBoundsCount_;
    } else if (!show && shown) {
        boundsFlags_[handle] &= uint8_t(~kShowBoundsFlag);
        --shownBoundsCount_;
    }
}

// Equal tints share one entry, found by exact comparison. With two tints known, a third new one
// gets index 2 and the instance moves to the group of variant 2. Entries must keep their
// positions, as groups refer to them by index. Once the table is full a new tint is refused and
// the component keeps its old one.
void MeshRendererComponentManager::setTint(uint16_t handle, const glm::vec4& tint) {
    auto known = std::find(tints_.begin(), tints_.end(), tint);
    if (known == tints_.end()) {
        if (tints_.size() >= kMaxTints) {
            orvel::logf(orvel::LogLevel::Warning, "Mesh renderer: more than %zu tints, one more refused", kMaxTints);
            return;
        }
        known = tints_.insert(tints_.end(), tint);
    }
    instancing_.setVariant(handle, uint16_t(known - tints_.begin()));
}

void MeshRendererComponentManager::update(const ChangedEntitySet& changed, const DrawnPoses* poses) {
    if (count() == 0 || changed.empty()) return;
    instancing_.update(
        changed, [this](EntityId id) { return handleOf(id); }, poses);
}

void MeshRendererComponentManager::render(orvel::RenderPass pass, const glm::mat4&, const glm::mat4&) {
    if (pass == orvel::RenderPass::Meshes) {
        drawGroups();
    } else if (pass == orvel::RenderPass::DebugLines) {
        drawBounds();
    }
}

// True when each group has its mesh, a valid program and, if parts are drawn, its named materials;
// also true with no groups. It only looks materials up and requests none, so a name that
// `baseColourOf` has not yet met while drawing counts as not loaded.
bool MeshRendererComponentManager::everyGroupDrawable() const {
    bool drawable = true;
    instancing_.forEachGroup([&](const InstanceGroup& group) {
        const std::shared_ptr<orvel::Program> program = group.shaderProgram ? group.shaderProgram->value() : nullptr;
        const std::shared_ptr<orvel::Mesh> mesh = group.mesh->value();
        if (!mesh || !program || !kit::isValid(program->handle())) {
            drawable = false;
            return;
        }
        // Drawn without parts, a mesh asks for no materials.
        if (!materials_ || !drawParts_) return;
        auto loaded = [&](const std::string& name) {
            if (name.empty()) return true;
            const auto found = partMaterials_.find(name);
            return found != partMaterials_.end() && found->second->value() != nullptr;
        };
        for (const orvel::MeshGroup& meshGroup : mesh->contents()->groups) {
            // A mesh group without primitives is judged by its own material name, otherwise by
            // those of its primitives.
            if (meshGroup.primitives.empty() && !loaded(meshGroup.materialName)) drawable = false;
            for (const orvel::MeshPrimitive& part : meshGroup.primitives) {
                if (!loaded(part.materialName)) drawable = false;
            }
        }
    });
    return drawable;
}

// White stands in for an unnamed material or one still without a value. The resource is kept per
// name, so the manager is asked once, and its value is read again on each call.
glm::vec4 MeshRendererComponentManager::baseColourOf(const std::string& name) {
    if (!materials_ || name.empty()) return glm::vec4(1.0f);
    auto found = partMaterials_.find(name);
    if (found == partMaterials_.end()) found = partMaterials_.emplace(name, materials_->get(name)).first;
    const std::shared_ptr<orvel::MaterialPbrMetallicRoughness> material = found->second->value();
    if (!material) return glm::vec4(1.0f);
    const std::array<float, 4>& colour = material->baseColorFactor;
    return glm::vec4(colour[0], colour[1], colour[2], colour[3]);
}

void MeshRendererComponentManager::drawGroups() {
    const auto view = kit::ViewId(orvel::RenderPass::Meshes);
    if (!kit::isValid(tintUniform_)) tintUniform_ = kit::createUniform(kTintUniform, kit::UniformType::Vec4);
    if (!kit::isValid(baseColourUniform_)) {
        baseColourUniform_ = kit::createUniform(kBaseColourUniform, kit::UniformType::Vec4);
    }
    instancing_.forEachGroup([&](InstanceGroup& group) {
        // Comes before the mesh and program checks, so pending instances go up even while the
        // group cannot be drawn yet.
        instancing_.upload(group);
        const std::shared_ptr<orvel::Mesh> mesh = group.mesh->value();
        if (!mesh) return;
        const std::shared_ptr<orvel::Program> program = group.shaderProgram ? group.shaderProgram->value() : nullptr;
        if (!program || !kit::isValid(program->handle())) return;
        if (!drawParts_) {
            const glm::vec4 white(1.0f);
            kit::setUniform(tintUniform_, &tints_[group.variant]);
            kit::setUniform(baseColourUniform_, &white);
            mesh->draw(view, program->handle(), group.instanceBuffer, 0, group.size(), orvel::kMeshStateDefault);
            return;
        }
        mesh->drawParts(view, program->handle(), group.instanceBuffer, 0, group.size(), orvel::kMeshStateDefault,
                        [&](const std::string& material) {
                            const glm::vec4 baseColour = baseColourOf(material);
                            kit::setUniform(tintUniform_, &tints_[group.variant]);
                            kit::setUniform(baseColourUniform_, &baseColour);
                        });
    });
}

// For a box from (0,0,0) to (2,4,6), centre and half size are both (1,2,3). Turned 90 degrees
// about z and moved by 10 along x, its centre lands at (8,1,3) and its half size becomes (2,1,3),
// giving world bounds from (6,0,0) to (10,2,6).
MeshRendererComponentManager::InstanceBounds MeshRendererComponentManager::boundsOf(const glm::mat4& world,
                                                                                    const glm::vec3& localMin,
                                                                                    const glm::vec3& localMax) {
    const glm::vec3 centre = (localMin + localMax) * 0.5f;
    const glm::vec3 half = (localMax - localMin) * 0.5f;
    InstanceBounds bounds;
    // This matrix takes the cube from -1 to 1 onto the local box and then into the world.
    bounds.orientedBox = glm::scale(glm::translate(world, centre), half);
    const glm::vec3 worldCentre = glm::vec3(world * glm::vec4(centre, 1.0f));
    glm::vec3 worldHalf(0.0f);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // glm indexes by column first. Absolute values keep the contributions of negative axes
            // from cancelling, so the box encloses all eight corners.
            worldHalf[row] += std::abs(world[column][row]) * half[column];
        }
    }
    bounds.worldMin = worldCentre - worldHalf;
    bounds.worldMax = worldCentre + worldHalf;
    return bounds;
}

void MeshRendererComponentManager::drawBounds() {
    // Most frames show no bounds at all: no walk over every component then.
    if (!debugLines_ || (!showAllBounds_ && shownBoundsCount_ == 0)) return;
    debugLines_->begin();
    const uint16_t live = count();
    const uint16_t* dense = denseHandles();
    for (uint16_t i = 0; i < live; ++i) {
        const uint16_t handle = dense[i];
        if (!showAllBounds_ && (boundsFlags_[handle] & kShowBoundsFlag) == 0) continue;
        const InstanceGroup* group = instancing_.groupOf(handle);
        if (group == nullptr) continue;
        const std::shared_ptr<orvel::Mesh> mesh = group->mesh->value();
        if (!mesh) continue;
        const orvel::MeshBounds local = mesh->bounds();
        // A handle with a group has a valid index. The matrix is the one the instance is drawn
        // with, so the bounds follow any pose passed to `update`.
        const glm::mat4& world = group->instances[size_t(instancing_.instanceIndex(handle))];
        const InstanceBounds bounds =
            boundsOf(world, glm::vec3(local[0], local[1], local[2]), glm::vec3(local[3], local[4], local[5]));
        // The line renderer is shared, so its colour is put back after each pair of boxes.
        const uint32_t previous = debugLines_->getColor();
        debugLines_->setColor(kWorldBoundsColour);
        debugLines_->drawAabb(bounds.worldMin, bounds.worldMax);
        debugLines_->setColor(kOrientedBoundsColour);
        debugLines_->drawObb(bounds.orientedBox);
        debugLines_->setColor(previous);
    }
    debugLines_->end();
}

}  // namespace halvo
