#pragma once

#include <cstdint>
#include <filesystem>

#include "kit/kit.h"
#include "orvel/render/UiMouseFeed.h"

struct ImGuiContext;

namespace orvel {

// Texture ids given to Dear ImGui: the kit texture handle in the low 16 bits, plus these flags.
constexpr uintptr_t kUiImageOpaque = uintptr_t(1) << 16;
constexpr uintptr_t kUiImageMipShift = 24;

// The developer UI: Dear ImGui fed with the platform's keyboard and mouse and drawn through the kit
// into one screen-space view.
class UiContext {
public:
    UiContext(kit::ViewId view, float fontSize);
    ~UiContext();
    UiContext(const UiContext&) = delete;
    UiContext& operator=(const UiContext&) = delete;

    void beginFrame(uint32_t width, uint32_t height, const Keyboard* keyboard, const Mouse* mouse);
    void endFrame();

    ImGuiContext* context() const { return context_; }

    // The developer window's layout file, in the folder the game writes to.
    static constexpr const char* kLayoutFileName = "imgui.ini";

    // Runs of one-colour triangles (on the atlas's white texels) covering at least this many pixels are
    // drawn with a program that samples no texture; smaller ones stay in the textured draw, where a draw
    // of their own would cost more than the samples they save.
    static constexpr float kLeastSolidRunArea = 4096.0f;
    // Whether the one-colour runs are drawn apart (on unless the frame's benchmark compares with every
    // command drawn whole, as before).
    static inline bool solidRunsApart = true;

private:
    void render();
    // Replaces the layout file with Dear ImGui's settings; a failure is logged.
    void saveLayout();

    kit::ViewId view_;
    ImGuiContext* context_ = nullptr;
    kit::VertexLayout layout_;
    kit::UniformHandle imageLodEnabled_;
    kit::UniformHandle texture_;
    kit::ProgramHandle program_;
    kit::ProgramHandle imageProgram_;
    kit::ProgramHandle solidProgram_;
    kit::TextureHandle fontTexture_;
    UiMouseFeed mouseFeed_;
    int64_t lastTime_ = 0;
    int32_t lastWheel_ = 0;
    bool firstFrame_ = true;
    std::filesystem::path layoutPath_;
};

}  // namespace orvel
