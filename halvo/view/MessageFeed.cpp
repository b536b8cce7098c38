/*
 * Stores messages with their times, trimming by number when one is added and by age only when the
 * lines are read.
 */
#include "halvo/view/MessageFeed.h"

namespace halvo {

void MessageFeed::add(std::string text, float now) {
    if (text.empty()) return;
    entries_.push_back({std::move(text), now});
    while (entries_.size() > kFeedLines) entries_.pop_front();
}

std::vector<std::string> MessageFeed::linesAt(float now) const {
    std::vector<std::string> lines;
    for (const Entry& entry : entries_) {
        // A message exactly kFeedSeconds old is already hidden.
        if (now - entry.at < kFeedSeconds) lines.push_back(entry.text);
    }
    return lines;
}

}  // namespace halvo
