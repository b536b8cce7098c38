/*
 * Parses settings text in one pass, trimming each line and then the two halves round its equals
 * sign. Lines reach the callback as they are read, so those before a refused line have already
 * been taken.
 */
#include "orvel/core/NameValueText.h"

#include <set>

namespace orvel {

std::string_view trimmedSetting(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

bool readNameValueLines(std::string_view text, const NameValueLine& take, std::string& why) {
    std::set<std::string, std::less<>> seen;
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = trimmedSetting(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        // Passed-over lines are counted already, so the number in an error matches the text.
        if (line.empty() || line.front() == '#') continue;
        const std::string where = "line " + std::to_string(lineNumber);
        // The first equals sign splits the line: "a = b = c" gives the name "a" and the value "b =
        // c".
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            why = where + " is not \"name = value\"";
            return false;
        }
        const std::string_view name = trimmedSetting(line.substr(0, equals));
        const std::string_view value = trimmedSetting(line.substr(equals + 1));
        if (!seen.emplace(name).second) {
            why = where + " gives \"" + std::string(name) + "\" again";
            return false;
        }
        std::string refused;
        if (!take(name, value, refused)) {
            why = where + refused;
            return false;
        }
    }
    return true;
}

}  // namespace orvel
