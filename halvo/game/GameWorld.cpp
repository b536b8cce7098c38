/*
 * Keeps the live game objects in three linked tables: an allocator hands out slots, an array holds
 * the object of each slot, and a hash index leads from an entity id to its slot. Adding and
 * removing an object change all three together, since lookups and counts rely on them agreeing.
 * Clearing destroys the objects and resets the mission's leftovers and the random numbers; the
 * destructor starts with it. Rendering picks what to draw by the pass it is given.
 */
#include "halvo/game/GameWorld.h"

#include <vector>

#include "halvo/game/EngineContext.h"
#include "halvo/game/GameObject.h"
#include "halvo/game/NavigationRebuild.h"
#include "halvo/game/Sky.h"
#include "halvo/game/Unit.h"
#include "orvel/navigation/NavigationDebugDraw.h"
#include "orvel/physics/PhysicsWorld.h"
#include "orvel/platform/Platform.h"
#include "orvel/render/DebugLineRenderer.h"

namespace halvo {

GameWorld::GameWorld(EngineContext* engine) : engine_(engine), renderCallback_(engine->renderer(), this) {
    terrain_ = std::make_unique<Terrain>(engine_->shaderProgramManager(), kWorldTerrainMinHeight,
                                         kWorldTerrainMaxHeight, engine_->physicsWorld());
    navigationMesh_ = engine_->navigationMeshManager()->get(kNavigationMeshName);
    sky_ = std::make_unique<Sky>(*engine_->shaderProgramManager());
}

GameWorld::~GameWorld() {
    // Objects retire first: removing one still writes to the object array and the slot tables, so
    // these must outlive it.
    clear();
    sky_.reset();
    terrain_.reset();
    objects_.clear();
    navigationMesh_.reset();
}

void GameWorld::add(GameObject* object) {
    const uint16_t slot = slots_.alloc();
    if (slot == orvel::kInvalidHandle) return;
    // A failed insert gives the slot back; otherwise it would stay taken with no object in it. The
    // object then gets no reference from the world.
    if (!objectIndex_.insert(object->entityId(), slot)) {
        slots_.free(slot);
        return;
    }
    // Slots index this array directly, so it grows before the store: slot 512 with 512 entries
    // makes it 1024 long. New entries are null, which readers take as no object.
    if (slot >= objects_.size()) objects_.resize(objects_.size() + kObjectGrowStep, nullptr);
    object->setSlot(slot);
    objects_[slot] = object;
    object->addRef();
}

void GameWorld::remove(GameObject* object) {
    const uint16_t slot = object->slot();
    if (slot == orvel::kInvalidHandle) return;
    objects_[slot] = nullptr;
    objectIndex_.removeIfMapped(object->entityId(), slot);
    slots_.free(slot);
    // Marks the object as out of the world, so that a second remove returns early. This must
    // precede dropping the reference, which may be the last one.
    object->setSlot(orvel::kInvalidHandle);
    object->dropWorldReference();
}

GameObject* GameWorld::find(uint32_t entityId) const {
    const uint16_t slot = objectIndex_.find(entityId);
    return slot != orvel::kInvalidHandle && slot < objects_.size() ? objects_[slot] : nullptr;
}

void GameWorld::clear() {
    // Retiring an object changes the dense list, so walk a copy.
    const std::vector<uint16_t> live(slots_.handles(), slots_.handles() + slots_.count());
    // The null test covers a slot that an earlier destroy in this loop has already emptied.
    for (uint16_t slot : live) {
        if (GameObject* object = objects_[slot]) GameObject::destroy(object);
    }
    fights_.clear();
    kills_.clear();
    endMessage_.clear();
    objective_.clear();
    // Reseeded after the objects are gone, so that numbers drawn while they retire do not shift
    // the next mission's sequence.
    random_.seed(seed_);
}

int GameWorld::countLivingUnits(UnitFaction faction) const {
    int living = 0;
    for (uint16_t i = 0; i < slots_.count(); ++i) {
        const auto* unit = asUnit(objects_[slots_.handles()[i]]);
        if (unit != nullptr && unit->faction() == faction && unit->alive()) ++living;
    }
    return living;
}

bool GameWorld::loadTerrain(const std::string& path) {
    orvel::AppState* app = engine_->appState();
    if (app != nullptr && app->fileReader) return terrain_->load(*app->fileReader, path);
    orvel::FileReader reader;
    return terrain_->load(reader, path);
}

RaycastHit GameWorld::raycast(const glm::vec3& from, const glm::vec3& to) const {
    const orvel::RayHit hit = engine_->physicsWorld()->rayTest(from, to, kTerrainRayMask);
    // Test `hit` before using `point`: both are passed on as the physics world reports them, also
    // for a miss.
    return {hit.point, hit.hit};
}

// The halvo:: prefix is needed, because the member's own name hides the free function.
bool GameWorld::rebuildNavigationMesh() { return halvo::rebuildNavigationMesh(*terrain_, navigationMesh_); }

void GameWorld::render(orvel::RenderPass pass, const glm::mat4&, const glm::mat4&) {
    orvel::DebugLineRenderer* lines = engine_->debugLineRenderer().get();
    switch (pass) {
        case orvel::RenderPass::Terrain: terrain_->render(kit::ViewId(pass)); break;
        // After the terrain's pass, so that the field's depth already hides most of the sky's pixels.
        case orvel::RenderPass::Meshes:
            if (showSky_) sky_->render(kit::ViewId(pass), terrain_->minHeight());
            break;
        case orvel::RenderPass::NavigationDebug:
            if (lines != nullptr && showNavigationMesh_) {
                if (const auto geometry = navigationMesh_->value()) {
                    orvel::drawNavigationMesh(*geometry, *lines, kit::ViewId(pass));
                }
            }
            break;
        case orvel::RenderPass::DebugLines:
            if (lines == nullptr) break;
            if (showTerrainBounds_) {
                lines->begin();
                terrain_->drawBounds(*lines);
                lines->end();
            }
            if (!fights_.tracers().empty()) {
                lines->begin();
                fights_.drawTracers(*lines);
                lines->end();
            }
            if (showPhysicsDebug_) {
                lines->begin();
                engine_->physicsWorld()->debugDraw();
                lines->end();
            }
            break;
        default: break;
    }
}

}  // namespace halvo
