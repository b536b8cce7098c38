/*
 * Declares the adapter through which Bullet's debug drawing reaches the engine's line renderer,
 * along with its colour conversion. Bullet asks for the debug mode to decide what to draw, then
 * calls the draw overrides.
 */
#pragma once

#include <LinearMath/btIDebugDraw.h>
#include <memory>

#include "orvel/render/DebugLineRenderer.h"

namespace orvel {

// Bullet colour (components 0 … 1) to ABGR with opaque alpha.
uint32_t toAbgr(const btVector3& color);

// Forwards Bullet's debug drawing to the debug line renderer.
class BulletDebugDraw final : public btIDebugDraw {
public:
    explicit BulletDebugDraw(std::shared_ptr<DebugLineRenderer> lines);

    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override;
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& fromColor,
                  const btVector3& toColor) override;
    void drawTriangle(const btVector3& a, const btVector3& b, const btVector3& c, const btVector3& color,
                      btScalar alpha) override;
    void drawTriangle(const btVector3& a, const btVector3& b, const btVector3& c, const btVector3&, const btVector3&,
                      const btVector3&, const btVector3& color, btScalar alpha) override;
    void drawContactPoint(const btVector3& pointOnB, const btVector3& normalOnB, btScalar distance, int lifeTime,
                          const btVector3& color) override;
    // Warnings and 3D text are dropped; the empty bodies are there because the base class declares
    // both as pure virtual.
    void reportErrorWarning(const char*) override {}
    void draw3dText(const btVector3&, const char*) override {}
    // The mode is a bit mask of Bullet's DBG_ flags; with 0 the world draws nothing.
    void setDebugMode(int mode) override { debugMode_ = mode; }
    int getDebugMode() const override { return debugMode_; }

private:
    // Must not be null, since the draw methods use it unchecked.
    std::shared_ptr<DebugLineRenderer> lines_;
    int debugMode_ = 0;
};

}  // namespace orvel
