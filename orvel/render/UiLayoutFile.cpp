#include "orvel/render/UiLayoutFile.h"

#include <imgui.h>

#include <optional>
#include <span>

#include "orvel/core/FileIO.h"

namespace orvel {

std::string loadableUiLayout(std::string_view text) {
    std::string loadable(text);
    if (loadable.empty() || loadable.back() != '\n') loadable += '\n';
    return loadable;
}

LoadStatus loadUiLayout(const std::filesystem::path& path) {
    const std::optional<std::string> text = readTextFile(path, kMaxUiLayoutBytes);
    if (!text) return fileReadFailure(path, kMaxUiLayoutBytes);
    const std::string loadable = loadableUiLayout(*text);
    ImGui::LoadIniSettingsFromMemory(loadable.c_str(), loadable.size());
    return {};
}

WriteStatus saveUiLayout(const std::filesystem::path& path) {
    size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    // Saved every few seconds while windows are moved, and made again when lost: a sync would only stall
    // those frames.
    return writeFileReplacing(path, std::span(reinterpret_cast<const uint8_t*>(text), size), FileSync::Lazy);
}

}  // namespace orvel
