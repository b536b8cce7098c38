#pragma once

#include <filesystem>
#include <memory>

class btCollisionShape;

namespace orvel {

// Reads the first collision shape of a Bullet serialisation file. Boxes, convex hulls, spheres,
// multi-spheres, cones, cylinders, capsules and static planes are supported; anything else, a missing
// or malformed file, or a file without shapes gives an empty pointer. The shape owns itself.
std::shared_ptr<btCollisionShape> readBulletShapeFile(const std::filesystem::path& path);
std::shared_ptr<btCollisionShape> readBulletShape(const void* data, size_t size);

}  // namespace orvel
