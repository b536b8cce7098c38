/*
 * Converts a command to one line of text and back, as in "12 GoodGuys move units 3,4 point 1 0
 * 2.5". Parsing first cuts the line into words that remember their column; a Reader then walks
 * them once from left to right and fills a Command, and the first word that does not fit stops it
 * with a message giving that column. Both directions share the kind names and the two tests for
 * which kinds carry a target or a point, so a change to those alters reading and writing together.
 */
#include "halvo/sim/CommandText.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <vector>

namespace halvo {

namespace {

// In the order of CommandKind, since the position is the enum value in both directions. A list
// shorter than kCommandKindCount would still compile and end in null pointers, so a new kind needs
// its name here, at the same place.
constexpr std::array<const char*, kCommandKindCount> kKindNames = {
    "move", "squad-move", "attack", "stop", "hold", "queued-move", "queued-squad-move",
};
constexpr const char* kGoodGuys = "GoodGuys";
constexpr const char* kBadGuys = "BadGuys";
// Enough digits that every float reads back as itself.
constexpr const char* kFloatFormat = "%.9g";

// These two tests decide both what the parser demands and what the writer puts out; a kind in
// neither has its "target" and "point" fields refused.
bool needsTarget(CommandKind kind) { return kind == CommandKind::Attack; }
bool needsPoint(CommandKind kind) {
    return kind == CommandKind::Move || kind == CommandKind::SquadMove || kind == CommandKind::QueuedMove ||
           kind == CommandKind::QueuedSquadMove;
}

struct Word {
    std::string_view text;
    size_t column;  // 1-based
};

std::vector<Word> wordsOf(std::string_view line) {
    std::vector<Word> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        // Blanks at the end of the line leave an empty stretch, which is no word.
        if (i > start) words.push_back({line.substr(start, i - start), start + 1});
    }
    return words;
}

template <class Number>
bool readNumber(std::string_view text, Number& out) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, out);
    // The whole word has to be the number: "12x" stops at the x and is refused, as are an empty
    // word and a value too large for the type.
    return error == std::errc() && stop == end;
}

// Reads the command word by word; the first fault ends the reading with `error` set.
class Reader {
public:
    Reader(std::string_view line, std::string& error) : words_(wordsOf(line)), line_(line), error_(error) {}

    std::optional<Command> read() {
        Command command;
        const Word* word = next("a tick");
        if (word == nullptr) return std::nullopt;
        if (!readNumber(word->text, command.tick)) return fail(*word, "is not a tick (a whole number from 0)");
        if ((word = next("a side")) == nullptr) return std::nullopt;
        if (word->text == kGoodGuys) {
            command.side = GoodGuys;
        } else if (word->text == kBadGuys) {
            command.side = BadGuys;
        } else {
            return fail(*word, "is not a side (GoodGuys or BadGuys)");
        }
        if ((word = next("a kind")) == nullptr) return std::nullopt;
        const std::optional<CommandKind> kind = commandKindNamed(word->text);
        if (!kind) {
            return fail(*word, "is not a kind (move, squad-move, attack, stop, hold, queued-move, queued-squad-move)");
        }
        command.kind = *kind;
        // Kept because `word` moves on, while a missing target or point is blamed on the kind.
        const Word* kindWord = word;
        if (!keyword("units") || !readUnits(command)) return std::nullopt;

        bool hasTarget = false, hasPoint = false;
        // The optional fields have one fixed order: target, point, flags. In "flags 0 point 1 2 3"
        // the word "point" is left over after the flags and refused below.
        if (peek("target")) {
            if (!needsTarget(command.kind)) return fail(words_[at_], "is not a field of this kind of command");
            ++at_;
            if ((word = next("the target's id")) == nullptr) return std::nullopt;
            if (!readNumber(word->text, command.target) || command.target == 0) {
                return fail(*word, "is not an entity id (a whole number from 1)");
            }
            hasTarget = true;
        }
        if (peek("point")) {
            if (!needsPoint(command.kind)) return fail(words_[at_], "is not a field of this kind of command");
            ++at_;
            for (int axis = 0; axis < 3; ++axis) {
                if ((word = next("the point's three coordinates")) == nullptr) return std::nullopt;
                if (!readNumber(word->text, command.point[axis])) return fail(*word, "is not a coordinate");
            }
            hasPoint = true;
        }
        if (peek("flags")) {
            ++at_;
            if ((word = next("the flags")) == nullptr) return std::nullopt;
            if (!readNumber(word->text, command.flags)) return fail(*word, "is not a number of flags");
        }
        // Checked before the missing fields, so that a misspelt "pont" is named itself instead of
        // the kind.
        if (at_ < words_.size()) return fail(words_[at_], "is more than the command holds");
        if (needsTarget(command.kind) && !hasTarget) return fail(*kindWord, "needs a target");
        if (needsPoint(command.kind) && !hasPoint) return fail(*kindWord, "needs a point");
        return command;
    }

private:
    // Steps past the word it returns. At the end of the line the error column is one past the last
    // character: 11 for the 10 characters of "5 GoodGuys". The pointer stays valid because words_
    // does not change after construction.
    const Word* next(const char* expected) {
        if (at_ < words_.size()) return &words_[at_++];
        error_ = "column " + std::to_string(line_.size() + 1) + ": the line ends where " + expected + " should be";
        return nullptr;
    }
    bool peek(std::string_view name) const { return at_ < words_.size() && words_[at_].text == name; }
    bool keyword(std::string_view name) {
        const Word* word = next(std::string("\"").append(name).append("\"").c_str());
        if (word == nullptr) return false;
        if (word->text == name) return true;
        fail(*word, std::string("is not \"").append(name).append("\"").c_str());
        return false;
    }
    // Takes a single word of ids parted by commas and keeps their order and duplicates. An empty
    // id, as in "3,,4" or "3,", does not read as a number and fails.
    bool readUnits(Command& command) {
        const Word* word = next("the units' ids");
        if (word == nullptr) return false;
        std::string_view list = word->text;
        size_t column = word->column;
        for (;;) {
            const size_t comma = list.find(',');
            const std::string_view id = list.substr(0, comma);
            EntityId value = 0;
            if (!readNumber(id, value) || value == 0) {
                fail({id, column}, "is not an entity id (a whole number from 1)");
                return false;
            }
            command.units.push_back(value);
            if (comma == std::string_view::npos) return true;
            list.remove_prefix(comma + 1);
            // For "7,x" starting at column 25 the comma is at index 1, so x is reported at column
            // 27.
            column += comma + 1;
        }
    }
    std::nullopt_t fail(const Word& word, const char* why) {
        error_ = "column " + std::to_string(word.column) + ": \"" + std::string(word.text) + "\" " + why;
        return std::nullopt;
    }

    std::vector<Word> words_;
    size_t at_ = 0;
    std::string_view line_;
    std::string& error_;
};

}  // namespace

const char* commandKindName(CommandKind kind) { return kKindNames[size_t(kind)]; }

std::optional<CommandKind> commandKindNamed(std::string_view name) {
    for (size_t i = 0; i < kKindNames.size(); ++i) {
        if (name == kKindNames[i]) return CommandKind(i);
    }
    return std::nullopt;
}

std::string formatCommand(const Command& command) {
    std::string line = std::to_string(command.tick);
    line += command.side == BadGuys ? " BadGuys " : " GoodGuys ";
    line += commandKindName(command.kind);
    line += " units ";
    for (size_t i = 0; i < command.units.size(); ++i) {
        if (i > 0) line += ',';
        line += std::to_string(command.units[i]);
    }
    if (needsTarget(command.kind)) line += " target " + std::to_string(command.target);
    if (needsPoint(command.kind)) {
        line += " point";
        for (int axis = 0; axis < 3; ++axis) {
            std::array<char, 32> number{};
            std::snprintf(number.data(), number.size(), kFloatFormat, double(command.point[axis]));
            line += ' ';
            line += number.data();
        }
    }
    // Zero is left out; the reader leaves a missing field at its default, which is zero too.
    if (command.flags != 0) line += " flags " + std::to_string(command.flags);
    return line;
}

std::optional<Command> parseCommand(std::string_view line, std::string& error) {
    // After a success the error is empty, whatever it held before.
    error.clear();
    return Reader(line, error).read();
}

}  // namespace halvo
