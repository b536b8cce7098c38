#pragma once

#include <algorithm>
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "halvo/ecs/TransformComponentManager.h"
#include "halvo/resources/MeshManager.h"
#include "halvo/resources/ShaderProgramManager.h"
#include "halvo/view/DrawnPoses.h"
#include "kit/kit.h"
#include "orvel/core/TaskScheduler.h"

namespace halvo {

using MeshResource = MeshManager::ResourcePtr;
using ShaderProgramResource = ShaderProgramManager::ResourcePtr;

// Instance groups of the mesh drawing component managers. Components that share a mesh, a program
// and a variant (what the manager draws differently with the same program, such as a tint) form one
// group whose instances (a world matrix first, then whatever else `Instance` carries) live
// in one array mirrored into one kit instance buffer. Per frame only the instances of moved entities
// are rewritten, packed at the tail of their group, and only the tail from `firstDirty` on is
// uploaded, together with the few positions below it that a move to the tail swapped other instances
// into (uploaded one by one while they are few, so the upload stays proportional to the moves).
//
// Threading: application thread, except that `update` fans one task per group out to the scheduler and
// waits for them; each task touches only its own group and the per-handle entries of its handles.
template <class Instance>
class MeshInstancing {
public:
    static constexpr uint64_t kNoGroup = 0x0000FFFF0000FFFFull;
    static constexpr uint32_t kNoProgram = 0xFFFF;
    static constexpr size_t kGrowStep = 512;
    // Scattered positions are uploaded one by one while they are at least this sparse below the tail;
    // denser ones go up as one range from the lowest.
    static constexpr uint32_t kScatteredSpacing = 16;

    struct InstanceGroup {
        std::vector<Instance> instances;
        std::vector<uint16_t> handles;  // parallel to `instances`
        kit::DynamicVertexBufferHandle instanceBuffer;
        MeshResource mesh;
        ShaderProgramResource shaderProgram;  // may be empty
        uint16_t variant = 0;
        uint32_t firstDirty = 0;          // the first instance not yet uploaded
        std::vector<uint32_t> scattered;  // positions below firstDirty written since the upload

        InstanceGroup() = default;
        ~InstanceGroup() { kit::destroy(instanceBuffer); }
        InstanceGroup(const InstanceGroup&) = delete;
        InstanceGroup& operator=(const InstanceGroup&) = delete;
        uint32_t size() const { return uint32_t(instances.size()); }
    };

    MeshInstancing(std::shared_ptr<orvel::TaskScheduler> scheduler, const kit::VertexLayout& layout)
        : scheduler_(std::move(scheduler)), layout_(layout) {}

    // Mesh handle in the low half, program handle (or 0xFFFF) in bits 32-47, the variant above.
    static uint64_t keyOf(const MeshResource& mesh, const ShaderProgramResource& program, uint16_t variant = 0) {
        const uint64_t programHandle = program ? program->handle : kNoProgram;
        return uint64_t(mesh->handle) | (programHandle << 32) | (uint64_t(variant) << 48);
    }

    static glm::mat4& matrixOf(Instance& instance) {
        if constexpr (std::is_same_v<Instance, glm::mat4>) {
            return instance;
        } else {
            return instance.matrix;
        }
    }

    static const glm::mat4& matrixOf(const Instance& instance) { return matrixOf(const_cast<Instance&>(instance)); }

    void grow(uint16_t handle) {
        if (handle >= groupKeys_.size()) {
            groupKeys_.resize(groupKeys_.size() + kGrowStep, kNoGroup);
            instanceIndices_.resize(instanceIndices_.size() + kGrowStep, -1);
        }
    }

    // Puts the handle into the group of (mesh, program, variant), creating the group. Without a mesh
    // the handle joins no group: there is nothing to draw.
    void add(uint16_t handle, const MeshResource& mesh, const ShaderProgramResource& program, const Instance& instance,
             uint16_t variant = 0) {
        remove(handle);
        if (!mesh) return;
        const uint64_t key = keyOf(mesh, program, variant);
        std::unique_ptr<InstanceGroup>& slot = groups_[key];
        if (!slot) {
            slot = std::make_unique<InstanceGroup>();
            slot->instanceBuffer = kit::createDynamicVertexBuffer(0, layout_, kit::kBufferAllowResize);
            slot->mesh = mesh;
            slot->shaderProgram = program;
            slot->variant = variant;
        }
        InstanceGroup& group = *slot;
        const uint32_t position = group.size();
        groupKeys_[handle] = key;
        instanceIndices_[handle] = int32_t(position);
        group.handles.push_back(handle);
        group.instances.push_back(instance);
        group.firstDirty = std::min(group.firstDirty, position);
    }

    void remove(uint16_t handle) {
        auto found = groups_.find(groupKeys_[handle]);
        if (found != groups_.end()) {
            InstanceGroup& group = *found->second;
            if (group.size() == 1) {
                groups_.erase(found);
            } else {
                const uint32_t position = uint32_t(instanceIndices_[handle]);
                const uint16_t moved = group.handles.back();
                group.instances[position] = group.instances.back();
                group.handles[position] = moved;
                group.instances.pop_back();
                group.handles.pop_back();
                instanceIndices_[moved] = int32_t(position);
                group.firstDirty = std::min(group.firstDirty, position);
            }
        }
        groupKeys_[handle] = kNoGroup;
        instanceIndices_[handle] = -1;
    }

    // Moves the handle, with its instance as it stands, into the group of its mesh and program with
    // `variant`. A handle in no group stays there.
    void setVariant(uint16_t handle, uint16_t variant) {
        const InstanceGroup* group = groupOf(handle);
        if (group == nullptr || group->variant == variant) return;
        const MeshResource mesh = group->mesh;
        const ShaderProgramResource program = group->shaderProgram;
        const Instance instance = group->instances[size_t(instanceIndices_[handle])];
        add(handle, mesh, program, instance, variant);
    }
    uint16_t variantOf(uint16_t handle) const {
        const InstanceGroup* group = groupOf(handle);
        return group != nullptr ? group->variant : 0;
    }

    // Finds the transform manager that `update` reads the world matrices from: the one registered with
    // the entity's manager, looked up once, from the first entity that gets a component.
    void findTransforms(const EntityImpl* entity) {
        if (entity != nullptr && entity->manager && transforms_.expired()) {
            transforms_ = entity->manager->getComponentManager<TransformComponentManager>();
        }
    }

    // Rewrites the world matrices of the changed entities that have a component here: the poses
    // `poses` draws them at, or without it their world matrices. `handleOf` maps an entity id to this
    // manager's handle (0xFFFF for none).
    template <class HandleOf>
    void update(const ChangedEntitySet& changed, HandleOf&& handleOf, const DrawnPoses* poses = nullptr) {
        const std::shared_ptr<TransformComponentManager> locked = transforms_.lock();
        const TransformComponentManager* transforms = locked.get();
        pending_.clear();
        bool oneKey = true;
        for (EntityId id : changed) {
            const uint16_t handle = handleOf(id);
            if (handle == orvel::kInvalidHandle || groupKeys_[handle] == kNoGroup) continue;
            pending_.push_back(Pending{groupKeys_[handle], id, handle});
            oneKey = oneKey && pending_.front().key == pending_.back().key;
        }
        if (pending_.empty()) return;
        // Runs of equal keys, each in the order of the set.
        if (!oneKey) {
            std::stable_sort(pending_.begin(), pending_.end(),
                             [](const Pending& a, const Pending& b) { return a.key < b.key; });
        }
        // Every run but the last goes to the workers; the calling thread takes the last one itself.
        size_t begin = 0;
        for (;;) {
            size_t end = begin + 1;
            while (end < pending_.size() && pending_[end].key == pending_[begin].key) ++end;
            if (end == pending_.size()) {
                updateGroup(begin, end, transforms, poses);
                break;
            }
            scheduler_->submit([this, begin, end, transforms, poses] { updateGroup(begin, end, transforms, poses); });
            begin = end;
        }
        scheduler_->wait();
    }

    // Uploads what was written since the last upload: the scattered positions and the instances from
    // `firstDirty` on. Returns how many instances were uploaded.
    uint32_t upload(InstanceGroup& group) {
        const uint32_t count = group.size();
        uint32_t uploaded = 0;
        std::vector<uint32_t>& scattered = group.scattered;
        if (!scattered.empty()) {
            std::sort(scattered.begin(), scattered.end());
            scattered.erase(std::unique(scattered.begin(), scattered.end()), scattered.end());
            scattered.erase(std::lower_bound(scattered.begin(), scattered.end(), std::min(group.firstDirty, count)),
                            scattered.end());
            if (!scattered.empty() && std::min(group.firstDirty, count) - scattered.front() <=
                                          uint32_t(scattered.size()) * kScatteredSpacing) {
                group.firstDirty = scattered.front();
            } else {
                for (size_t i = 0; i < scattered.size();) {
                    size_t end = i + 1;
                    while (end < scattered.size() && scattered[end] == scattered[end - 1] + 1) ++end;
                    uploaded += uploadRange(group, scattered[i], scattered[end - 1] + 1);
                    i = end;
                }
            }
            scattered.clear();
        }
        if (group.firstDirty < count) uploaded += uploadRange(group, group.firstDirty, count);
        group.firstDirty = count;
        uploaded_ += uploaded;
        return uploaded;
    }

    const InstanceGroup* groupOf(uint16_t handle) const {
        if (handle >= groupKeys_.size()) return nullptr;
        auto found = groups_.find(groupKeys_[handle]);
        return found == groups_.end() ? nullptr : found->second.get();
    }
    InstanceGroup* findGroup(uint64_t key) {
        auto found = groups_.find(key);
        return found == groups_.end() ? nullptr : found->second.get();
    }

    template <class Fn>
    void forEachGroup(Fn&& fn) {
        for (auto& [key, group] : groups_) fn(*group);
    }
    template <class Fn>
    void forEachGroup(Fn&& fn) const {
        for (const auto& [key, group] : groups_) fn(static_cast<const InstanceGroup&>(*group));
    }

    size_t groupCount() const { return groups_.size(); }
    uint64_t groupKey(uint16_t handle) const { return handle < groupKeys_.size() ? groupKeys_[handle] : kNoGroup; }
    int32_t instanceIndex(uint16_t handle) const {
        return handle < instanceIndices_.size() ? instanceIndices_[handle] : -1;
    }
    size_t arraySize() const { return groupKeys_.size(); }
    // Instances uploaded since creation.
    uint64_t uploadedInstances() const { return uploaded_; }

private:
    struct Pending {
        uint64_t key;
        EntityId id;
        uint16_t handle;
    };

    uint32_t uploadRange(InstanceGroup& group, uint32_t begin, uint32_t end) {
        kit::update(group.instanceBuffer, begin,
                    kit::copy(&group.instances[begin], uint32_t((end - begin) * sizeof(Instance))));
        return end - begin;
    }

    // One run of equal keys: its instances move to the group's tail, in run order.
    void updateGroup(size_t begin, size_t end, const TransformComponentManager* transforms, const DrawnPoses* poses) {
        InstanceGroup* group = findGroup(pending_[begin].key);
        if (group == nullptr) return;
        const uint32_t runLength = uint32_t(end - begin);
        const uint32_t tail = group->size() - runLength;
        uint32_t firstDirty = std::min(group->firstDirty, tail);
        for (uint32_t i = 0; i < runLength; ++i) {
            const Pending& entry = pending_[begin + i];
            const uint32_t target = tail + i;
            const uint32_t current = uint32_t(instanceIndices_[entry.handle]);
            if (current != target) {
                const uint16_t other = group->handles[target];
                std::swap(group->instances[current], group->instances[target]);
                std::swap(group->handles[current], group->handles[target]);
                instanceIndices_[entry.handle] = int32_t(target);
                instanceIndices_[other] = int32_t(current);
                if (current < tail) {
                    group->scattered.push_back(current);
                } else {
                    firstDirty = std::min(firstDirty, current);
                }
            }
            if (transforms != nullptr) {
                const uint16_t transform = transforms->handleOf(entry.id);
                if (transform != orvel::kInvalidHandle) {
                    const glm::mat4& world = *transforms->worldMatrix(transform);
                    matrixOf(group->instances[target]) = poses != nullptr ? poses->poseOf(transform, world) : world;
                }
            }
        }
        group->firstDirty = firstDirty;
    }

    std::shared_ptr<orvel::TaskScheduler> scheduler_;
    const kit::VertexLayout& layout_;
    std::vector<uint64_t> groupKeys_;
    std::vector<int32_t> instanceIndices_;
    std::unordered_map<uint64_t, std::unique_ptr<InstanceGroup>> groups_;
    std::vector<Pending> pending_;
    uint64_t uploaded_ = 0;
    std::weak_ptr<TransformComponentManager> transforms_;
};

}  // namespace halvo
