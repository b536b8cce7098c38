#pragma once

// The developer window's layout: Dear ImGui's settings text (where each window is, its size, the columns
// of its tables), kept in one file of the folder the game writes to. Dear ImGui is kept away from the
// file itself: it writes it in place, so that a game or test reading it meanwhile finds it empty or cut,
// and its loader reads and writes outside its buffers on some contents. Here the file is read whole,
// made safe for that loader, and replaced whole.
//
// Threading: the thread of the Dear ImGui context, which must be the current one.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "orvel/core/LoadStatus.h"
#include "orvel/core/ReplacingFile.h"

namespace orvel {

// Larger files are no layout Dear ImGui wrote (a window takes four short lines); its loader measures its
// copy of the text in an int, which a file past 2 GiB overflows.
constexpr uint64_t kMaxUiLayoutBytes = uint64_t(16) << 20;

// `text` as Dear ImGui's loader reads it without leaving its buffers:
// - a NUL byte ends a line, as a line break does: the loader would read a section's type up to the NUL
//   but its line past it;
// - a table section whose column count Dear ImGui never writes (below zero or above its most columns) is
//   dropped with its lines: the loader sizes the table's storage by that count and writes past it;
// - the text ends in a line break, so it is never empty: an empty text the loader measures with strlen,
//   past the end of its buffer.
std::string loadableUiLayout(std::string_view text);

// Loads the layout file at `path` into the current Dear ImGui context: NoFile when there is none (the
// first start), TooLarge past kMaxUiLayoutBytes, Unreadable.
LoadStatus loadUiLayout(const std::filesystem::path& path);

// Replaces the layout file at `path`, whole, with the current context's settings.
WriteStatus saveUiLayout(const std::filesystem::path& path);

}  // namespace orvel
