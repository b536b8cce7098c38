/*
 * Turns the lines, triangles and contact points Bullet reports into pen-style calls on a shared
 * line renderer. Colours pass through toAbgr and positions through toVec3, and the richer shapes
 * reduce to the simpler draw methods. Each draw leaves its last colour set in the renderer.
 */
#include "orvel/physics/BulletDebugDraw.h"

namespace orvel {

namespace {
glm::vec3 toVec3(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
}  // namespace

// Fractions are truncated: (1, 0.5, 0) gives channels 255, 127 and 0, packed as 0xFF007FFF.
uint32_t toAbgr(const btVector3& color) {
    const auto channel = [](btScalar value) -> uint32_t {
        const float scaled = float(value) * 255.0f;
        // The negated test also catches NaN, which must not reach the integer cast.
        if (!(scaled > 0.0f)) return 0;
        return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
    };
    return 0xFF000000u | (channel(color.z()) << 16) | (channel(color.y()) << 8) | channel(color.x());
}

BulletDebugDraw::BulletDebugDraw(std::shared_ptr<DebugLineRenderer> lines) : lines_(std::move(lines)) {}

void BulletDebugDraw::drawLine(const btVector3& from, const btVector3& to, const btVector3& color) {
    lines_->setColor(toAbgr(color));
    lines_->moveTo(toVec3(from));
    lines_->lineTo(toVec3(to));
}

// Each colour is set just before the call that adds its end point, so the order of these calls
// matters.
void BulletDebugDraw::drawLine(const btVector3& from, const btVector3& to, const btVector3& fromColor,
                               const btVector3& toColor) {
    lines_->setColor(toAbgr(fromColor));
    lines_->moveTo(toVec3(from));
    lines_->setColor(toAbgr(toColor));
    lines_->lineTo(toVec3(to));
}

void BulletDebugDraw::drawTriangle(const btVector3& a, const btVector3& b, const btVector3& c, const btVector3& color,
                                   btScalar) {
    lines_->setColor(toAbgr(color));
    lines_->moveTo(toVec3(a));
    lines_->lineTo(toVec3(b));
    lines_->lineTo(toVec3(c));
    lines_->close();
}

void BulletDebugDraw::drawTriangle(const btVector3& a, const btVector3& b, const btVector3& c, const btVector3&,
                                   const btVector3&, const btVector3&, const btVector3& color, btScalar alpha) {
    drawTriangle(a, b, c, color, alpha);
}

// A negative distance, meaning penetration, draws the line against the normal.
void BulletDebugDraw::drawContactPoint(const btVector3& pointOnB, const btVector3& normalOnB, btScalar distance, int,
                                       const btVector3& color) {
    drawLine(pointOnB, pointOnB + normalOnB * distance, color);
}

}  // namespace orvel
