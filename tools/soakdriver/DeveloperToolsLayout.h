#pragma once

// Where the game's "Developer tools" window puts its buttons and checkboxes, in window pixels. The
// window is placed at (10, 10) on first use and sizes itself to its contents; with the UI font at 18
// pixels and the default dark style, every row (header, button or checkbox) is one frame high and rows
// follow each other at a fixed pitch. The driver checks these places against the screen before it
// starts, so a changed layout stops the soak instead of letting it click into nothing.

#include <array>
#include <string_view>

namespace soak {

enum class ItemKind { Button, Checkbox };

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

struct DeveloperToolsItem {
    std::string_view label;
    ItemKind kind;
    // Row below the window's title bar, counting the collapsing headers as rows.
    int row;
    // Pixels from the content's left edge: a second item on its row starts after the first.
    int left = 0;
};

namespace layout {

constexpr int kWindowLeft = 10;
constexpr int kWindowTop = 10;
constexpr int kTitleBarHeight = 24;  // font size 18 + 2 × frame padding 3
constexpr int kWindowPadding = 8;
constexpr int kFrameHeight = 24;  // buttons, headers and checkbox squares
constexpr int kItemSpacing = 4;
constexpr int kRowPitch = kFrameHeight + kItemSpacing;
constexpr int kContentLeft = kWindowLeft + kWindowPadding;
constexpr int kContentTop = kWindowTop + kTitleBarHeight + kWindowPadding;
constexpr int kRowCount = 24;
// Wide enough for the longest label, "Rebuild navigation mesh" or "RenderMesh bounding boxes", with its
// checkbox; the soak keeps its random mouse play out of this area (plus a margin for the resize grip).
constexpr int kWindowWidth = 300;
constexpr int kWindowHeight = kContentTop - kWindowTop + kRowCount * kRowPitch - kItemSpacing + kWindowPadding;
constexpr int kKeepOutMargin = 24;

constexpr int rowTop(int row) { return kContentTop + row * kRowPitch; }

}  // namespace layout

// Every button and checkbox, in the window's order; rows 0, 5, 11, 15 and 17 are the headers "Game",
// "Game World", "Orvel", "Mesh Renderer" and "Resources", and row 4 the closed list "Watch replay".
constexpr std::array<DeveloperToolsItem, 19> kDeveloperToolsItems{{
    {"Reload mission", ItemKind::Button, 1},
    {"Save game", ItemKind::Button, 2},
    {"Load game", ItemKind::Button, 3},
    {"Rebuild navigation mesh", ItemKind::Button, 6},
    {"Terrain bounding boxes", ItemKind::Checkbox, 7},
    {"Terrain editing mode", ItemKind::Checkbox, 8},
    {"Navigation mesh", ItemKind::Checkbox, 9},
    {"Physics debug infos", ItemKind::Checkbox, 10},
    {"Wireframe rendering", ItemKind::Checkbox, 12},
    {"Rendering statistics", ItemKind::Checkbox, 13},
    {"Save profiler trace", ItemKind::Button, 14},
    {"RenderMesh bounding boxes", ItemKind::Checkbox, 16},
    {"Reload meshes", ItemKind::Button, 18},
    {"Reload materials", ItemKind::Button, 19},
    {"Reload shaders", ItemKind::Button, 20},
    {"Reload textures", ItemKind::Button, 21},
    {"Reload navigations meshes", ItemKind::Button, 22},
    {"Reload scripts", ItemKind::Button, 23},
    // Beside "Reload scripts", which is 118 pixels wide, with the style's 8 pixels between items.
    {"Reload terrain", ItemKind::Button, 23, 126},
}};

constexpr std::array<int, 6> kHeaderRows{0, 4, 5, 11, 15, 17};

// The item of that label (the first item for a label that is none).
constexpr const DeveloperToolsItem& developerToolsItem(std::string_view label) {
    for (const DeveloperToolsItem& item : kDeveloperToolsItems) {
        if (item.label == label) return item;
    }
    return kDeveloperToolsItems[0];
}

// The checkbox square, or the button's left end (every button is wider than this).
inline Rect itemFrame(const DeveloperToolsItem& item) {
    const int width = item.kind == ItemKind::Checkbox ? layout::kFrameHeight : 2 * layout::kFrameHeight;
    return {layout::kContentLeft + item.left, layout::rowTop(item.row), width, layout::kFrameHeight};
}

// The area the random mouse play stays out of, so that it never moves, resizes or collapses the window.
inline Rect keepOutArea() {
    return {0, 0, layout::kWindowLeft + layout::kWindowWidth + layout::kKeepOutMargin,
            layout::kWindowTop + layout::kWindowHeight + layout::kKeepOutMargin};
}

}  // namespace soak
