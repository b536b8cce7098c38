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
constexpr int kRowCount = 20;
// Wide enough for the longest label, "Rebuild navigation mesh" or "RenderMesh bounding boxes", with its
// checkbox; the soak keeps its random mouse play out of this area (plus a margin for the resize grip).
constexpr int kWindowWidth = 300;
constexpr int kWindowHeight = kContentTop - kWindowTop + kRowCount * kRowPitch - kItemSpacing + kWindowPadding;
constexpr int kKeepOutMargin = 24;

constexpr int rowTop(int row) { return kContentTop + row * kRowPitch; }

}  // namespace layout

// Every button and checkbox, in the window's order; rows 0, 2, 8, 11 and 13 are the headers "Game",
// "Game World", "Orvel", "Mesh Renderer" and "Resources".
constexpr std::array<DeveloperToolsItem, 15> kDeveloperToolsItems{{
    {"Reload mission", ItemKind::Button, 1},
    {"Rebuild navigation mesh", ItemKind::Button, 3},
    {"Terrain bounding boxes", ItemKind::Checkbox, 4},
    {"Terrain editing mode", ItemKind::Checkbox, 5},
    {"Navigation mesh", ItemKind::Checkbox, 6},
    {"Physics debug infos", ItemKind::Checkbox, 7},
    {"Wireframe rendering", ItemKind::Checkbox, 9},
    {"Rendering statistics", ItemKind::Checkbox, 10},
    {"RenderMesh bounding boxes", ItemKind::Checkbox, 12},
    {"Reload meshes", ItemKind::Button, 14},
    {"Reload materials", ItemKind::Button, 15},
    {"Reload shaders", ItemKind::Button, 16},
    {"Reload textures", ItemKind::Button, 17},
    {"Reload navigations meshes", ItemKind::Button, 18},
    {"Reload scripts", ItemKind::Button, 19},
}};

constexpr std::array<int, 5> kHeaderRows{0, 2, 8, 11, 13};

// The checkbox square, or the button's left end (every button is wider than this).
inline Rect itemFrame(const DeveloperToolsItem& item) {
    const int width = item.kind == ItemKind::Checkbox ? layout::kFrameHeight : 2 * layout::kFrameHeight;
    return {layout::kContentLeft, layout::rowTop(item.row), width, layout::kFrameHeight};
}

// The area the random mouse play stays out of, so that it never moves, resizes or collapses the window.
inline Rect keepOutArea() {
    return {0, 0, layout::kWindowLeft + layout::kWindowWidth + layout::kKeepOutMargin,
            layout::kWindowTop + layout::kWindowHeight + layout::kKeepOutMargin};
}

}  // namespace soak
