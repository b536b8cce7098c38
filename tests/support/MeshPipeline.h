#pragma once

// The mesh renderer and mesh selectable managers wired to a renderer as the engine context wires them
// (bounds in the debug lines pass, picking through a selection buffer on views 4 and 5), with the
// entity, transform, mesh and program managers they need. The kit must be initialised before one is
// made and shut down after it is gone. Header-only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "halvo/ecs/EntityManager.h"
#include "halvo/ecs/TransformComponentManager.h"
#include "halvo/resources/MaterialManager.h"
#include "halvo/resources/MeshManager.h"
#include "halvo/resources/ShaderProgramManager.h"
#include "halvo/view/MeshRendererComponentManager.h"
#include "halvo/view/MeshSelectableComponentManager.h"
#include "orvel/core/TaskScheduler.h"
#include "orvel/render/DebugLineRenderer.h"
#include "orvel/render/Renderer.h"
#include "orvel/render/SelectionBuffer.h"
#include "support/AppStateSupport.h"
#include "support/PrivateUserFolder.h"

namespace testsupport {

struct MeshPipeline {
    // One entity with a transform, a mesh renderer and a mesh selectable.
    struct Object {
        halvo::Entity entity;
        std::shared_ptr<halvo::TransformImpl> transform;
        std::shared_ptr<halvo::MeshRendererImpl> renderer;
        std::shared_ptr<halvo::MeshSelectableImpl> selectable;
    };

    static constexpr float kPickingNear = 0.1f, kPickingFar = 1000.0f;

    // Made before the renderer, whose developer window keeps its layout there.
    PrivateUserFolder user;
    orvel::AppState state;
    std::shared_ptr<orvel::TaskScheduler> scheduler;
    std::unique_ptr<orvel::Renderer> renderer = std::make_unique<orvel::Renderer>();
    std::shared_ptr<orvel::DebugLineRenderer> debugLines =
        std::make_shared<orvel::DebugLineRenderer>(orvel::viewOf(orvel::RenderPass::DebugLines));
    std::shared_ptr<orvel::SelectionBuffer> selection = std::make_shared<orvel::SelectionBuffer>(
        orvel::viewOf(orvel::RenderPass::Selection), orvel::viewOf(orvel::RenderPass::SelectionCopy), kPickingNear,
        kPickingFar);
    std::shared_ptr<halvo::MeshManager> meshes = std::make_shared<halvo::MeshManager>(nullptr);
    std::shared_ptr<halvo::ShaderProgramManager> programs =
        std::make_shared<halvo::ShaderProgramManager>(nullptr, std::filesystem::path());
    std::shared_ptr<halvo::EntityManager> entities = std::make_shared<halvo::EntityManager>();
    std::shared_ptr<halvo::TransformComponentManager> transforms = std::make_shared<halvo::TransformComponentManager>();
    // Only where the pipeline was given a materials folder: the parts are drawn white without it.
    std::shared_ptr<halvo::MaterialManager> materials;
    std::shared_ptr<halvo::MeshRendererComponentManager> renderers;
    std::shared_ptr<halvo::MeshSelectableComponentManager> selectables;
    uint32_t lastFrame = 0;

    // A display of width × height; meshes are looked up in `meshFolder`, the parts' materials in
    // `materialFolder` when one is given; loads run on `workers` threads (materials load at once).
    MeshPipeline(uint32_t width, uint32_t height, const std::filesystem::path& meshFolder, size_t workers,
                 const std::filesystem::path& materialFolder = {})
        : state(makeAppState(width, height)), scheduler(std::make_shared<orvel::TaskScheduler>(workers)) {
        meshes->addSearchPath(meshFolder);
        if (!materialFolder.empty()) {
            materials = std::make_shared<halvo::MaterialManager>(nullptr);
            materials->addSearchPath(materialFolder);
        }
        renderers =
            std::make_shared<halvo::MeshRendererComponentManager>(scheduler, renderer.get(), debugLines, materials);
        selectables = std::make_shared<halvo::MeshSelectableComponentManager>(scheduler, renderer.get(), selection);
        entities->registerComponentManager(typeid(halvo::TransformComponentManager), transforms);
        entities->registerComponentManager(typeid(halvo::MeshRendererComponentManager), renderers);
        entities->registerComponentManager(typeid(halvo::MeshSelectableComponentManager), selectables);
    }

    // An entity at `world` drawing `mesh` with `program` (none when null), pickable when `selectable`.
    Object add(const glm::mat4& world, const std::string& mesh, halvo::ShaderProgramResource program,
               bool selectable = true) {
        Object o;
        o.entity = entities->createEntity();
        o.transform = transforms->create(o.entity.get(), world);
        o.renderer = renderers->create(o.entity.get(), meshes->get(mesh), std::move(program));
        o.selectable = selectables->create(o.entity.get(), meshes->get(mesh), selectable);
        return o;
    }

    // The frame loop's steps for these managers; returns the id picked at the top of the frame.
    uint32_t frame(const glm::mat4& view = glm::mat4(1.0f), const glm::mat4& projection = glm::mat4(1.0f)) {
        renderer->beginFrame(state);
        const uint32_t picked = selectables->pickedEntity(lastFrame);
        renderers->update(transforms->changedEntities());
        selectables->update(transforms->changedEntities());
        lastFrame = renderer->render(view, projection);
        transforms->clearChanged();
        return picked;
    }
};

}  // namespace testsupport
