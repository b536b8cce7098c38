#pragma once

// The text form of one command, one line, for command files and replays:
//
//     <tick> <side> <kind> units <id>[,<id>...] [target <id>] [point <x> <y> <z>] [flags <n>]
//
//     120 GoodGuys squad-move units 7,8,9 point 4.5 0.5 -3
//     150 GoodGuys attack units 7 target 21
//
// Words are separated by spaces or tabs; the fields come in this order. The side is GoodGuys or
// BadGuys; the kinds are move, squad-move, attack, stop, hold, queued-move and queued-squad-move. An
// attack needs its target, the moves their point, and no kind takes what it has no use for. Numbers are
// written in full (a point's coordinates with every digit of a float), so a command read back is the
// command written.

#include <optional>
#include <string>
#include <string_view>

#include "halvo/sim/Command.h"

namespace halvo {

// The kind's word ("squad-move"), and the kind of a word.
const char* commandKindName(CommandKind kind);
std::optional<CommandKind> commandKindNamed(std::string_view name);

// One line, without its end.
std::string formatCommand(const Command& command);

// The command `line` holds; for a malformed line none, and `error` says where and why, as
// "column 14: "Goodguys" is not a side (GoodGuys or BadGuys)".
std::optional<Command> parseCommand(std::string_view line, std::string& error);

}  // namespace halvo
