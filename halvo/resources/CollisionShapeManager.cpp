/*
 * Builds Bullet collision shapes from load requests and derives the 64-bit key under which a
 * request is looked up. A request passes through getShape, which pairs it with its key for
 * findOrCreate, while load turns the request's kind and values into a shape. Kinds read from a
 * file take their content from the request's path, the others from numbers in the request itself.
 * Only the file kinds can be reloaded. The key and the loader must agree on which fields a kind
 * uses, or different shapes would share one key.
 */
#include "halvo/resources/CollisionShapeManager.h"

#include <btBulletDynamicsCommon.h>
#include <vector>

#include "orvel/core/Hash.h"
#include "orvel/physics/BulletShapeFile.h"

namespace halvo {

const char CollisionShapeResourceName[] = "CollisionShape";

namespace {

// The switch in load names these two kinds separately, so a new kind read from a file has to be
// added in both places.
bool isFileKind(int32_t kind) {
    return kind == int32_t(CollisionShapeKind::File) || kind == int32_t(CollisionShapeKind::BulletFile);
}

// How many floats of `values` a kind uses.
size_t valueCount(int32_t kind) {
    switch (CollisionShapeKind(kind)) {
        case CollisionShapeKind::Box:
        case CollisionShapeKind::CylinderX:
        case CollisionShapeKind::CylinderY:
        case CollisionShapeKind::CylinderZ: return 3;
        case CollisionShapeKind::CapsuleX:
        case CollisionShapeKind::CapsuleY:
        case CollisionShapeKind::CapsuleZ:
        case CollisionShapeKind::ConeX:
        case CollisionShapeKind::ConeY:
        case CollisionShapeKind::ConeZ: return 2;
        case CollisionShapeKind::StaticPlane: return 4;
        case CollisionShapeKind::Sphere: return 1;
        default: return 0;
    }
}

}  // namespace

uint64_t CollisionShapeManager::keyOf(const CollisionShapeLoadData& request) {
    orvel::MurmurHash2A hash(0);
    if (isFileKind(request.kind)) {
        hash.add(request.path.data(), request.path.size());
    } else if (request.kind == int32_t(CollisionShapeKind::MultiSphere)) {
        // The spheres themselves, so that equal sets share a shape wherever the caller keeps them.
        if (request.sphereCount > 0 && request.sphereCentres != nullptr && request.sphereRadii != nullptr) {
            for (int32_t i = 0; i < request.sphereCount; ++i) {
                // Copying the three coordinates and the radius keeps the vector's unused fourth
                // component out of the hash. The order of the spheres counts: the same set listed
                // differently gets another key.
                const btVector3& c = request.sphereCentres[i];
                const float values[4] = {float(c.x()), float(c.y()), float(c.z()), float(request.sphereRadii[i])};
                hash.add(values, sizeof(values));
            }
        }
        hash.add(request.sphereCount);
    } else {
        hash.add(request.values.data(), valueCount(request.kind) * sizeof(float));
    }
    // The kind's low byte is added at the top, so a box and a cylinder with the same three values
    // hash alike but get different keys.
    return (uint64_t(uint32_t(request.kind) & 0xFF) << 56) + hash.end();
}

CollisionShapeManager::ResourcePtr CollisionShapeManager::getCapsule(float radius, float height) {
    CollisionShapeLoadData request;
    request.kind = int32_t(CollisionShapeKind::CapsuleY);
    request.values = {radius, height, 0.0f, 0.0f};
    return getShape(request);
}

CollisionShapeManager::ResourcePtr CollisionShapeManager::getShape(const CollisionShapeLoadData& request) {
    return findOrCreate(keyOf(request), request);
}

// Returns null after logging when the file can't be read; `action` only words the log entry.
std::shared_ptr<btCollisionShape> CollisionShapeManager::readShapeFile(const CollisionShapeLoadData& request,
                                                                       const char* action) {
    orvel::LoadStatus status;
    std::shared_ptr<btCollisionShape> shape = orvel::readBulletShapeFile(request.path, &status);
    if (!shape) {
        logFailure(action, request.path, request.path, status);
    }
    return shape;
}

std::shared_ptr<btCollisionShape> CollisionShapeManager::load(const CollisionShapeLoadData& request) {
    const auto& v = request.values;
    const btVector3 extents(v[0], v[1], v[2]);
    switch (CollisionShapeKind(request.kind)) {
        case CollisionShapeKind::Box: return std::make_shared<btBoxShape>(extents);
        case CollisionShapeKind::CapsuleX: return std::make_shared<btCapsuleShapeX>(v[0], v[1]);
        case CollisionShapeKind::CapsuleY: return std::make_shared<btCapsuleShape>(v[0], v[1]);
        case CollisionShapeKind::CapsuleZ: return std::make_shared<btCapsuleShapeZ>(v[0], v[1]);
        case CollisionShapeKind::ConeX: return std::make_shared<btConeShapeX>(v[0], v[1]);
        case CollisionShapeKind::ConeY: return std::make_shared<btConeShape>(v[0], v[1]);
        case CollisionShapeKind::ConeZ: return std::make_shared<btConeShapeZ>(v[0], v[1]);
        case CollisionShapeKind::File:
        case CollisionShapeKind::BulletFile: return readShapeFile(request, "loading");
        case CollisionShapeKind::CylinderX: return std::make_shared<btCylinderShapeX>(extents);
        case CollisionShapeKind::CylinderY: return std::make_shared<btCylinderShape>(extents);
        case CollisionShapeKind::CylinderZ: return std::make_shared<btCylinderShapeZ>(extents);
        case CollisionShapeKind::MultiSphere:
            // The same conditions guard the hashing in keyOf, so neither place reads a missing
            // array.
            if (request.sphereCount <= 0 || request.sphereCentres == nullptr || request.sphereRadii == nullptr) {
                return nullptr;
            }
            return std::make_shared<btMultiSphereShape>(request.sphereCentres, request.sphereRadii,
                                                        request.sphereCount);
        case CollisionShapeKind::StaticPlane: return std::make_shared<btStaticPlaneShape>(extents, v[3]);
        case CollisionShapeKind::Sphere: return std::make_shared<btSphereShape>(v[0]);
    }
    return nullptr;
}

bool CollisionShapeManager::reload(std::shared_ptr<btCollisionShape>& value, const CollisionShapeLoadData& request) {
    if (!isFileKind(request.kind)) {
        return false;
    }
    auto shape = readShapeFile(request, "reloading");
    if (!shape) {
        return false;
    }
    // Replaced only once the new shape has been read, so a failed reload leaves the old one in
    // place.
    value = std::move(shape);
    return true;
}

}  // namespace halvo
