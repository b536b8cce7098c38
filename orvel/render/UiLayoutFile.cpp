#include "orvel/render/UiLayoutFile.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <optional>
#include <span>

#include "orvel/core/FileIO.h"

namespace orvel {

namespace {

// The characters Dear ImGui's loader ends a line at, and the NUL byte.
bool endsLine(char c) { return c == '\n' || c == '\r' || c == '\0'; }

// A section's header as Dear ImGui's loader reads it, "[Type][Name]": the type up to the first ']', the
// name from the '[' after it to the line's last ']'.
struct SectionHeader {
    std::string type;
    std::string name;
};

std::optional<SectionHeader> sectionHeader(std::string_view line) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
    const std::string_view inner = line.substr(1, line.size() - 2);
    const size_t typeEnd = inner.find(']');
    if (typeEnd == std::string_view::npos) return std::nullopt;
    const size_t nameStart = inner.find('[', typeEnd + 1);
    if (nameStart == std::string_view::npos) return std::nullopt;
    return SectionHeader{std::string(inner.substr(0, typeEnd)), std::string(inner.substr(nameStart + 1))};
}

// Whether Dear ImGui's table handler would take the section, by the type's hash as it looks handlers up,
// and size the table's storage by a column count it never writes.
bool overflowsTableStorage(const SectionHeader& header) {
    if (ImHashStr(header.type.c_str()) != ImHashStr("Table")) return false;
    ImGuiID id = 0;
    int columns = 0;
    // The handler's own reading of the name; one it cannot read it skips.
    if (std::sscanf(header.name.c_str(), "0x%08X,%d", &id, &columns) < 2) return false;
    return columns < 0 || columns > IMGUI_TABLE_MAX_COLUMNS;
}

}  // namespace

std::string loadableUiLayout(std::string_view text) {
    std::string loadable;
    loadable.reserve(text.size() + 1);
    bool dropping = false;
    for (size_t start = 0; start < text.size();) {
        size_t end = start;
        while (end < text.size() && !endsLine(text[end])) ++end;
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        // Lines belong to the section of the last header the loader could read.
        if (const std::optional<SectionHeader> header = sectionHeader(line)) dropping = overflowsTableStorage(*header);
        if (dropping) continue;
        loadable += line;
        loadable += '\n';
    }
    if (loadable.empty()) loadable.push_back('\n');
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
