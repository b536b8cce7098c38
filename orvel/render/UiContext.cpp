#include "orvel/render/UiContext.h"

#include <imgui.h>
#include <algorithm>
#include <cstring>

#include "fs_imgui.bin.h"
#include "fs_imgui_image.bin.h"
#include "fs_imgui_solid.bin.h"
#include "orvel/core/GameFolders.h"
#include "orvel/core/Log.h"
#include "orvel/core/Timer.h"
#include "orvel/platform/Input.h"
#include "orvel/render/EmbeddedFonts.h"
#include "orvel/render/UiDrawRuns.h"
#include "orvel/render/UiLayoutFile.h"
#include "vs_imgui.bin.h"
#include "vs_imgui_image.bin.h"

namespace orvel {

namespace {

// Write RGB and alpha, multisampling; UI draws do not test depth.
constexpr uint64_t kUiState = kit::kStateWriteRgb | kit::kStateWriteA | kit::kStateMsaa;
// Source alpha, inverse source alpha, for colour and alpha.
constexpr uint64_t kAlphaBlend = kit::kStateBlendAlpha;

// The shader handles are not kept; the program is the only handle the caller receives and has to
// destroy.
kit::ProgramHandle createEmbeddedProgram(const uint8_t* vs, size_t vsSize, const uint8_t* fs, size_t fsSize) {
    const kit::ShaderHandle vertex = kit::createShader(kit::copy(vs, uint32_t(vsSize)));
    const kit::ShaderHandle fragment = kit::createShader(kit::copy(fs, uint32_t(fsSize)));
    return kit::createProgram(vertex, fragment, true);
}

// Fonts handed to Dear ImGui are copied: the atlas would otherwise free the embedded bytes.
ImFont* addFont(ImFontAtlas* atlas, const EmbeddedFile& file, float size) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    // The cast only satisfies ImGui's parameter type; the embedded bytes lie in read-only memory
    // and must not be written.
    return atlas->AddFontFromMemoryTTF(const_cast<uint8_t*>(file.data), int(file.size), size, &config);
}

}  // namespace

UiContext::UiContext(kit::ViewId view, float fontSize) : view_(view) {
    kit::setViewMode(view_, kit::ViewMode::Sequential);
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280.0f, 720.0f);
    io.DeltaTime = 1.0f / 60.0f;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    io.BackendRendererName = "orvel";
    // A draw list past 65,536 vertices (16-bit indices) is split into parts, each drawn from its own
    // first vertex (the draw loop below honours ImDrawCmd::VtxOffset).
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    // The window layout is kept in the folder the game writes to, not wherever it was started. Dear ImGui
    // would write the file in place, where games sharing the folder read it cut: it is read and replaced
    // whole here (UiLayoutFile.h).
    layoutPath_ = gameFolders().user / kLayoutFileName;
    io.IniFilename = nullptr;

    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.FrameRounding = 4.0f;
    style.WindowBorderSize = 0.0f;

    io.KeyMap[ImGuiKey_Tab] = int(Key::Tab);
    io.KeyMap[ImGuiKey_LeftArrow] = int(Key::Left);
    io.KeyMap[ImGuiKey_RightArrow] = int(Key::Right);
    io.KeyMap[ImGuiKey_UpArrow] = int(Key::Up);
    io.KeyMap[ImGuiKey_DownArrow] = int(Key::Down);
    io.KeyMap[ImGuiKey_PageUp] = int(Key::PageUp);
    io.KeyMap[ImGuiKey_PageDown] = int(Key::PageDown);
    io.KeyMap[ImGuiKey_Home] = int(Key::Home);
    io.KeyMap[ImGuiKey_End] = int(Key::End);
    io.KeyMap[ImGuiKey_Insert] = int(Key::Insert);
    io.KeyMap[ImGuiKey_Delete] = int(Key::Delete);
    io.KeyMap[ImGuiKey_Backspace] = int(Key::Backspace);
    io.KeyMap[ImGuiKey_Space] = int(Key::Space);
    io.KeyMap[ImGuiKey_Enter] = int(Key::Return);
    io.KeyMap[ImGuiKey_Escape] = int(Key::Esc);
    io.KeyMap[ImGuiKey_A] = int(Key::KeyA);
    io.KeyMap[ImGuiKey_C] = int(Key::KeyC);
    io.KeyMap[ImGuiKey_V] = int(Key::KeyV);
    io.KeyMap[ImGuiKey_X] = int(Key::KeyX);
    io.KeyMap[ImGuiKey_Y] = int(Key::KeyY);
    io.KeyMap[ImGuiKey_Z] = int(Key::KeyZ);

    layout_.begin()
        .add(kit::Attrib::Position, 2, kit::AttribType::Float)
        .add(kit::Attrib::TexCoord0, 2, kit::AttribType::Float)
        .add(kit::Attrib::Color0, 4, kit::AttribType::Uint8, true)
        .end();
    imageLodEnabled_ = kit::createUniform("u_imageLodEnabled", kit::UniformType::Vec4);
    texture_ = kit::createUniform("s_tex", kit::UniformType::Sampler);
    program_ = createEmbeddedProgram(vs_imgui, sizeof(vs_imgui), fs_imgui, sizeof(fs_imgui));
    imageProgram_ =
        createEmbeddedProgram(vs_imgui_image, sizeof(vs_imgui_image), fs_imgui_image, sizeof(fs_imgui_image));
    solidProgram_ = createEmbeddedProgram(vs_imgui, sizeof(vs_imgui), fs_imgui_solid, sizeof(fs_imgui_solid));

    addFont(io.Fonts, embeddedSansFont(), fontSize);
    addFont(io.Fonts, embeddedMonoFont(), fontSize - 3.0f);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    fontTexture_ = kit::createTexture2D(uint16_t(width), uint16_t(height), false, 1, kit::TextureFormat::RGBA8, 0,
                                        kit::copy(pixels, uint32_t(width * height * 4)));
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(uintptr_t(fontTexture_.idx)));
    lastTime_ = hpCounter();
}

UiContext::~UiContext() {
    // As Dear ImGui would at exit; a context that never ran a frame has loaded nothing to save.
    if (!firstFrame_) {
        ImGui::SetCurrentContext(context_);
        saveLayout();
    }
    ImGui::DestroyContext(context_);
    kit::destroy(fontTexture_);
    kit::destroy(imageLodEnabled_);
    kit::destroy(texture_);
    kit::destroy(program_);
    kit::destroy(imageProgram_);
    kit::destroy(solidProgram_);
}

void UiContext::beginFrame(uint32_t width, uint32_t height, const Keyboard* keyboard, const Mouse* mouse) {
    ImGui::SetCurrentContext(context_);
    if (firstFrame_) {
        // Before the first frame makes its windows, which take their places from it.
        if (const LoadStatus loaded = loadUiLayout(layoutPath_); !loaded && loaded.failure() != LoadFailure::NoFile) {
            logf(LogLevel::Warning, "UiContext: the layout %s was not loaded: %s", layoutPath_.c_str(),
                 loaded.reason());
        }
    }
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(std::max<uint32_t>(width, 1)), float(std::max<uint32_t>(height, 1)));
    const int64_t now = hpCounter();
    io.DeltaTime = std::max(float(double(now - lastTime_) / double(hpFrequency())), 1e-6f);
    lastTime_ = now;
    if (mouse != nullptr) {
        const Mouse::Position position = mouse->position();
        const UiMouseFeed::Frame fed = mouseFeed_.next(*mouse);
        io.MousePos = ImVec2(float(fed.x), float(fed.y));
        for (size_t button = 0; button < UiMouseFeed::kButtons; ++button) io.MouseDown[button] = fed.down[button];
        io.MouseWheel = firstFrame_ ? 0.0f : float(position.wheel - lastWheel_);
        lastWheel_ = position.wheel;
    }
    if (keyboard != nullptr) {
        for (int key = 0; key < int(Key::Count); ++key) {
            io.KeysDown[key] = keyboard->isDown(Key(key));
        }
    }
    firstFrame_ = false;
    ImGui::NewFrame();
    // Set by the frame a few seconds after the layout last changed.
    if (io.WantSaveIniSettings) saveLayout();
}

void UiContext::saveLayout() {
    if (const WriteStatus saved = saveUiLayout(layoutPath_); !saved) {
        logf(LogLevel::Warning, "UiContext: saving the layout %s failed: %s", layoutPath_.c_str(), saved.reason());
    }
}

void UiContext::endFrame() {
    ImGui::SetCurrentContext(context_);
    // Ends the ImGui frame and builds the draw data, which stays valid until the next NewFrame.
    ImGui::Render();
    render();
}

void UiContext::render() {
    const ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr) {
        return;
    }
    const float width = data->DisplaySize.x, height = data->DisplaySize.y;
    // Pixels with the origin at the top left; depth from near 0 to far 1000.
    const float left = data->DisplayPos.x, top = data->DisplayPos.y;
    const float right = left + width, bottom = top + height, nearPlane = 0.0f, farPlane = 1000.0f;
    const float projection[16] = {2.0f / (right - left),
                                  0,
                                  0,
                                  0,
                                  0,
                                  2.0f / (top - bottom),
                                  0,
                                  0,
                                  0,
                                  0,
                                  2.0f / (farPlane - nearPlane),
                                  0,
                                  (left + right) / (left - right),
                                  (top + bottom) / (bottom - top),
                                  -(farPlane + nearPlane) / (farPlane - nearPlane),
                                  1};
    kit::setViewTransform(view_, nullptr, projection);
    kit::setViewRect(view_, 0, 0, uint16_t(width), uint16_t(height));
    const ImVec2 whiteUv = ImGui::GetIO().Fonts->TexUvWhitePixel;

    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        const uint32_t vertexCount = uint32_t(list->VtxBuffer.size());
        const uint32_t indexCount = uint32_t(list->IdxBuffer.size());
        if (kit::getAvailTransientVertexBuffer(vertexCount, layout_) != vertexCount ||
            kit::getAvailTransientIndexBuffer(indexCount) != indexCount) {
            // Out of transient memory: the rest of the UI waits for the next frame.
            break;
        }
        kit::TransientVertexBuffer vertices;
        kit::TransientIndexBuffer indices;
        kit::allocTransientVertexBuffer(&vertices, vertexCount, layout_);
        kit::allocTransientIndexBuffer(&indices, indexCount, sizeof(ImDrawIdx) == 4);
        std::memcpy(vertices.data, list->VtxBuffer.Data, vertexCount * sizeof(ImDrawVert));
        std::memcpy(indices.data, list->IdxBuffer.Data, indexCount * sizeof(ImDrawIdx));

        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback != nullptr) {
                // The reset request is a sentinel, not a function; every draw sets its whole state anyway.
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState) {
                    cmd.UserCallback(list, &cmd);
                }
                continue;
            }
            if (cmd.ElemCount == 0) {
                continue;
            }
            // An empty or inverted clip rectangle (or one wholly off the display) shows nothing; as a
            // scissor of size 0 the kit would take it for "no scissor" and draw unclipped.
            const float clipLeft = std::max(cmd.ClipRect.x - left, 0.0f);
            const float clipTop = std::max(cmd.ClipRect.y - top, 0.0f);
            const float clipRight = std::min(cmd.ClipRect.z - left, width);
            const float clipBottom = std::min(cmd.ClipRect.w - top, height);
            if (!(clipRight - clipLeft >= 1.0f) || !(clipBottom - clipTop >= 1.0f)) {
                continue;
            }
            const auto id = reinterpret_cast<uintptr_t>(cmd.TextureId);
            const kit::TextureHandle texture{uint16_t(id & 0xFFFF)};
            const bool opaque = (id & kUiImageOpaque) != 0;
            const auto mip = uint8_t((id >> kUiImageMipShift) & 0xFF);
            uint64_t state = kUiState | (opaque ? 0 : kAlphaBlend);
            kit::ProgramHandle program = program_;
            if (mip != 0) {
                const float lod[4] = {float(mip), 1.0f, 0.0f, 0.0f};
                kit::setUniform(imageLodEnabled_, lod);
                program = imageProgram_;
            }
            const auto clampCoord = [](float v) { return uint16_t(std::clamp(v, 0.0f, 65535.0f)); };
            const uint16_t x = clampCoord(clipLeft);
            const uint16_t y = clampCoord(clipTop);
            const auto submitRun = [&](const UiDrawRun& run) {
                kit::setScissor(x, y, uint16_t(clampCoord(clipRight) - x), uint16_t(clampCoord(clipBottom) - y));
                kit::setState(state);
                kit::setTexture(0, texture_, texture);
                kit::setVertexBuffer(0, &vertices, cmd.VtxOffset, vertexCount - cmd.VtxOffset);
                kit::setIndexBuffer(&indices, run.first, run.count);
                kit::submit(view_, run.solid ? solidProgram_ : program);
            };
            // The window backgrounds and panels are most of the UI's pixels and sample nothing but white.
            if (solidRunsApart && mip == 0 && texture == fontTexture_) {
                for (const UiDrawRun& run : uiDrawRuns(*list, cmd, whiteUv, kLeastSolidRunArea)) submitRun(run);
            } else {
                submitRun(UiDrawRun{cmd.IdxOffset, cmd.ElemCount, false});
            }
        }
    }
}

}  // namespace orvel
