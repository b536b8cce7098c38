/*
 * Turns a text of many commands into a list, or into one error message. The file reader loads the
 * whole text into memory and hands it to the text parser, which cuts it into lines and passes
 * those that hold a command to parseCommand. Each layer puts its own place before the message it
 * got from below: file, then line, then column.
 */
#include "halvo/sim/CommandFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "halvo/sim/CommandText.h"

namespace halvo {

namespace {

constexpr char kCommentMark = '#';

// Whether `line` holds nothing to read: only blanks, or a comment.
bool skipped(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    // The mark counts only as the first character after blanks: behind a command it is an ordinary
    // word, which parseCommand refuses.
    return first == std::string_view::npos || line[first] == kCommentMark;
}

}  // namespace

std::optional<std::vector<Command>> parseCommands(std::string_view text, std::string& error) {
    std::vector<Command> commands;
    size_t lineNumber = 0;
    while (!text.empty()) {
        // Skipped lines count too, so the number matches the one an editor shows.
        ++lineNumber;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // A file written on Windows ends its lines with a carriage return too.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (skipped(line)) continue;
        std::string why;
        std::optional<Command> command = parseCommand(line, why);
        if (!command) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return std::nullopt;
        }
        commands.push_back(std::move(*command));
    }
    return commands;
}

std::optional<std::vector<Command>> readCommandFile(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot be read: " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    std::string why;
    // The temporary string lives until the call returns, and commands keep no views into it.
    std::optional<std::vector<Command>> commands = parseCommands(text.str(), why);
    if (!commands) error = file.string() + ": " + why;
    return commands;
}

}  // namespace halvo
