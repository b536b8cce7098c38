// Feeds arbitrary bytes to the Bullet shape file reader: it must never crash, hang or leak.
#include <cstddef>
#include <cstdint>

#include <btBulletCollisionCommon.h>

#include "orvel/physics/BulletShapeFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto shape = orvel::readBulletShape(data, size);
    if (shape) {
        btVector3 inertia;
        shape->calculateLocalInertia(1.0f, inertia);
    }
    return 0;
}
