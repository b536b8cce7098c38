#include "orvel/render/Renderer.h"

#include <algorithm>

#include "kit/kit.h"
#include "orvel/platform/Platform.h"
#include "orvel/render/UiContext.h"

namespace orvel {

namespace {

constexpr RenderPass kPassOrder[kRenderPassCount] = {
    RenderPass::Terrain,   RenderPass::NavigationDebug, RenderPass::Meshes,      RenderPass::DebugLines,
    RenderPass::Selection, RenderPass::SelectionCopy,   RenderPass::DeveloperUi, RenderPass::Overlay,
};

// The views the renderer sizes with the window; the selection views size themselves.
constexpr kit::ViewId kWindowViews[] = {viewOf(RenderPass::Terrain),     viewOf(RenderPass::NavigationDebug),
                                        viewOf(RenderPass::Meshes),      viewOf(RenderPass::DebugLines),
                                        viewOf(RenderPass::DeveloperUi), viewOf(RenderPass::Overlay)};
// The views that draw the scene through the camera.
constexpr kit::ViewId kSceneViews[] = {viewOf(RenderPass::Terrain), viewOf(RenderPass::NavigationDebug),
                                       viewOf(RenderPass::Meshes), viewOf(RenderPass::DebugLines)};

// How the statistics overlay names each pass's view.
const char* passName(RenderPass pass) {
    switch (pass) {
        case RenderPass::Terrain: return "terrain";
        case RenderPass::NavigationDebug: return "navmesh";
        case RenderPass::Meshes: return "meshes";
        case RenderPass::DebugLines: return "lines";
        case RenderPass::Selection: return "picking";
        case RenderPass::SelectionCopy: return "pick copy";
        case RenderPass::DeveloperUi: return "dev ui";
        case RenderPass::Overlay: return "overlay";
    }
    return "";
}

}  // namespace

Renderer::Renderer() {
    ui_ = std::make_unique<UiContext>(viewOf(RenderPass::DeveloperUi), kUiFontSize);
    for (RenderPass pass : kPassOrder) kit::setViewName(viewOf(pass), passName(pass));
    // The first pass clears the back buffer for the frame.
    kit::setViewClear(viewOf(RenderPass::Terrain), kit::kClearColor | kit::kClearDepth, kClearColor, 1.0f, 0);
    // Screen-space passes keep their submission order and work in normalised device coordinates. They
    // draw onto the resolved image: their edges lie on whole pixels or carry their own smoothing, so
    // multisampling them only doubles their cost.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float screenProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
    for (kit::ViewId view : {viewOf(RenderPass::DeveloperUi), viewOf(RenderPass::Overlay)}) {
        kit::setViewMode(view, kit::ViewMode::Sequential);
        kit::setViewTransform(view, identity, screenProjection);
        kit::setViewAfterResolve(view, true);
    }
}

Renderer::~Renderer() {
    ui_.reset();
    callbacks_.clear();
}

void Renderer::addRenderCallback(RenderCallback callback) { callbacks_.push_back(std::move(callback)); }

void Renderer::beginFrame(AppState& state) {
    state.resetFlags = (state.resetFlags & ~kit::kResetMsaaMask) | (state.multisampleFlags & kit::kResetMsaaMask);
    const auto width = uint16_t(std::min<uint32_t>(state.width, 0xFFFF));
    const auto height = uint16_t(std::min<uint32_t>(state.height, 0xFFFF));
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        aspectRatio_ = height != 0 ? float(width) / float(height) : 0.0f;
        for (kit::ViewId view : kWindowViews) {
            kit::setViewRect(view, 0, 0, width, height);
        }
    }
    if (ui_) {
        ui_->beginFrame(state.width, state.height, state.keyboard.get(), state.mouse.get());
    }
}

uint32_t Renderer::render(const glm::mat4& view, const glm::mat4& projection) {
    for (kit::ViewId id : kSceneViews) {
        kit::setViewTransform(id, &view[0][0], &projection[0][0]);
        kit::touch(id);
    }
    for (RenderPass pass : kPassOrder) {
        for (const RenderCallback& callback : callbacks_) {
            callback(pass, view, projection);
        }
    }
    if (ui_) {
        ui_->endFrame();
    }
    return kit::frame();
}

}  // namespace orvel
