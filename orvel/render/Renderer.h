#pragma once

#include <cstdint>
#include <functional>
#include <glm/mat4x4.hpp>
#include <memory>
#include <vector>

#include "kit/kit.h"

namespace orvel {

struct AppState;
class Renderer;
class UiContext;

// The render passes in drawing order; each pass's value is also the render view it draws into.
enum class RenderPass : uint16_t {
    Terrain = 0,
    NavigationDebug = 1,
    Meshes = 2,
    DebugLines = 3,
    Selection = 4,
    SelectionCopy = 5,
    DeveloperUi = 6,
    Overlay = 7,
};

constexpr uint16_t kRenderPassCount = 8;

// The kit view a pass draws in: the pass's number.
constexpr kit::ViewId viewOf(RenderPass pass) { return kit::ViewId(pass); }

using RenderCallback = std::function<void(RenderPass pass, const glm::mat4& view, const glm::mat4& projection)>;

// A render callback that calls `owner->render(pass, view, projection)` while this link lives. The
// renderer keeps its callbacks to the end, so the callback reaches the owner through a pointer that
// the link clears when it goes: declare it as the owner's last member. Application thread.
template <class Owner>
class RenderCallbackLink {
public:
    RenderCallbackLink(Renderer* renderer, Owner* owner);
    ~RenderCallbackLink() { *target_ = nullptr; }
    RenderCallbackLink(const RenderCallbackLink&) = delete;
    RenderCallbackLink& operator=(const RenderCallbackLink&) = delete;

private:
    std::shared_ptr<Owner*> target_;
};

// Owns the frame: keeps the views in step with the window, sets the camera on the 3D views, calls the
// render callbacks pass by pass, lets the developer UI draw last and submits the frame.
class Renderer {
public:
    // Mid grey, RGBA.
    static constexpr uint32_t kClearColor = 0x7F7F7FFF;
    // The multisampling the renderer asks of the kit.
    static constexpr uint32_t kMultisample2x = kit::kResetMsaaX2;
    static constexpr float kUiFontSize = 18.0f;

    // The rendering kit must be initialised.
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Callbacks are called in registration order within each pass and are never removed.
    void addRenderCallback(RenderCallback callback);

    void beginFrame(AppState& state);
    // Returns the number of the frame just submitted.
    uint32_t render(const glm::mat4& view, const glm::mat4& projection);

    float aspectRatio() const { return aspectRatio_; }
    uint16_t width() const { return width_; }
    uint16_t height() const { return height_; }
    UiContext* uiContext() const { return ui_.get(); }

private:
    std::vector<RenderCallback> callbacks_;
    std::unique_ptr<UiContext> ui_;
    float aspectRatio_ = 0.0f;
    uint16_t width_ = 0;
    uint16_t height_ = 0;
};

template <class Owner>
RenderCallbackLink<Owner>::RenderCallbackLink(Renderer* renderer, Owner* owner)
    : target_(std::make_shared<Owner*>(owner)) {
    if (renderer != nullptr) {
        renderer->addRenderCallback(
            [target = target_](RenderPass pass, const glm::mat4& view, const glm::mat4& projection) {
                if (*target != nullptr) (*target)->render(pass, view, projection);
            });
    }
}

}  // namespace orvel
