#pragma once

// The text of a settings file: one "name = value" a line, blank lines and lines that begin with '#'
// passed over, white space round names and values dropped, and each name given once.

#include <functional>
#include <string>
#include <string_view>

namespace orvel {

// Takes one line's name and value; false, with `why` saying what is wrong with the value or the name
// (the reader puts the line's number before it: ": x is a number", " names no setting"), refuses the file.
using NameValueLine = std::function<bool(std::string_view name, std::string_view value, std::string& why)>;

// Hands every line of `text` to `take`, in order. False at the first line that is not "name = value",
// that gives a name again, or that `take` refuses, with `why` naming the line ("line 3 ...").
bool readNameValueLines(std::string_view text, const NameValueLine& take, std::string& why);

// `s` without the spaces, tabs and carriage returns at either end.
std::string_view trimmedSetting(std::string_view s);

}  // namespace orvel
