#pragma once

#include <filesystem>
#include <memory>

#include "orvel/core/LoadStatus.h"

class btCollisionShape;

namespace orvel {

// Reads the first collision shape of a Bullet serialisation file. Boxes, convex hulls, spheres,
// multi-spheres, cones, cylinders, capsules and static planes are supported; anything else, a missing
// or malformed file, or a file without shapes gives an empty pointer, and `status` (when given) then says
// why: no such file, not a Bullet file (WrongFormat), cut short (Truncated), a file Bullet cannot parse
// (Malformed), no shape or none of those kinds first (Unsupported). The shape owns itself.
std::shared_ptr<btCollisionShape> readBulletShapeFile(const std::filesystem::path& path, LoadStatus* status = nullptr);
std::shared_ptr<btCollisionShape> readBulletShape(const void* data, size_t size, LoadStatus* status = nullptr);

}  // namespace orvel
