#pragma once

// A file of commands, as `--commands FILE` gives them: one command a line in the text form of
// CommandText.h, each with its tick. Blank lines and lines whose first word starts with '#' are
// skipped. A file is taken whole or not at all: its first malformed line refuses it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halvo/sim/Command.h"

namespace halvo {

// The commands of `text`, in the order of its lines; for a malformed line none, and `error` names the
// line and says why, as "line 3: column 4: ...".
std::optional<std::vector<Command>> parseCommands(std::string_view text, std::string& error);

// The commands of `file`; none when it cannot be read or a line is malformed, and `error` then names the
// file first, as "orders.txt: line 3: column 4: ...".
std::optional<std::vector<Command>> readCommandFile(const std::filesystem::path& file, std::string& error);

}  // namespace halvo
