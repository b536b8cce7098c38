#pragma once

#include <btBulletCollisionCommon.h>
#include <array>
#include <memory>
#include <string>

#include "halvo/resources/ResourceManager.h"

namespace halvo {

enum class CollisionShapeKind : int32_t {
    Box = 1,
    CapsuleX = 2,
    CapsuleY = 3,
    CapsuleZ = 4,
    ConeX = 5,
    ConeY = 6,
    ConeZ = 7,
    File = 8,
    CylinderX = 9,
    CylinderY = 10,
    CylinderZ = 11,
    MultiSphere = 12,
    StaticPlane = 13,
    Sphere = 14,
    BulletFile = 15,
};

// What a shape is made from. `values` holds, by kind: half extents (box, cylinders); radius and
// height (capsules, cones); the plane normal and constant (static plane); the radius (sphere). The
// multi-sphere reads its centres and radii from the caller's arrays during the load. File kinds read
// the Bullet file at `path`.
struct alignas(16) CollisionShapeLoadData {
    int32_t kind = 0;
    std::array<float, 4> values{};
    const btVector3* sphereCentres = nullptr;
    const btScalar* sphereRadii = nullptr;
    int32_t sphereCount = 0;
    std::string path;
};

extern const char CollisionShapeResourceName[];

// Bullet collision shapes shared by kind and parameters. Loads run synchronously in the lookup.
class CollisionShapeManager final : public ResourceManager<CollisionShapeManager, std::shared_ptr<btCollisionShape>,
                                                           CollisionShapeLoadData, CollisionShapeResourceName, 512> {
public:
    explicit CollisionShapeManager(std::shared_ptr<orvel::TaskScheduler> scheduler = nullptr)
        : ResourceManager(std::move(scheduler)) {}

    // A capsule along Y; all callers with the same radius and height share one shape.
    ResourcePtr getCapsule(float radius, float height);
    // Any kind: the key is the kind in the top byte plus MurmurHash2A of the parameter bytes.
    ResourcePtr getShape(const CollisionShapeLoadData& request);

    static uint64_t keyOf(const CollisionShapeLoadData& request);

    std::shared_ptr<btCollisionShape> load(const CollisionShapeLoadData& request) override;
    bool reload(std::shared_ptr<btCollisionShape>& value, const CollisionShapeLoadData& request) override;

private:
    // The shape of a file kind's Bullet file; a failure is logged with the file and the reason.
    std::shared_ptr<btCollisionShape> readShapeFile(const CollisionShapeLoadData& request, const char* action);
};

}  // namespace halvo
