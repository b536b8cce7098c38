#pragma once

// The developer window drawn through the renderer on the kit's recording null backend. Header-only.

#include <imgui.h>

#include <functional>

#include "kit/Recording.h"
#include "orvel/platform/Platform.h"
#include "orvel/render/Renderer.h"

namespace testsupport {

inline constexpr kit::ViewId kUiView = orvel::viewOf(orvel::RenderPass::DeveloperUi);

// Two frames with a Dear ImGui window holding a button and what `content` adds to it (a new window
// is measured in its first frame and drawn from the second on); the UI view of the second frame.
inline const kit::RecordedView* drawDeveloperWindow(orvel::Renderer& renderer, orvel::AppState& state,
                                                    const std::function<void()>& content = {}) {
    for (int i = 0; i < 2; ++i) {
        renderer.beginFrame(state);
        ImGui::Begin("Developer");
        ImGui::Button("Reload mission");
        if (content) content();
        ImGui::End();
        renderer.render(glm::mat4(1.0f), glm::mat4(1.0f));
    }
    const kit::RecordedFrame* frame = kit::lastRecordedFrame();
    return frame != nullptr ? frame->findView(kUiView) : nullptr;
}

// The draws of `view` that draw something.
inline size_t drawCount(const kit::RecordedView& view) {
    size_t draws = 0;
    for (const kit::RecordedDraw& draw : view.draws) {
        if (!draw.touchOnly) ++draws;
    }
    return draws;
}

}  // namespace testsupport
