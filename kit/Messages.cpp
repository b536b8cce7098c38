// The kit's messages: formatting and the handler.

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "kit/Internal.h"

namespace kit {

namespace {

void writeToStandardError(MessageLevel level, const char* text) {
    std::fprintf(stderr, "kit %s: %s\n", level == MessageLevel::Error ? "error" : "warning", text);
}

std::atomic<MessageFn> handler{writeToStandardError};

}  // namespace

// Null is replaced here, so the stored handler is never null and report calls it unchecked.
void setMessageHandler(MessageFn fn) { handler.store(fn != nullptr ? fn : writeToStandardError); }

namespace detail {

void report(MessageLevel level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Measuring consumes a va_list, so the first pass works on a copy and leaves arguments for the
    // second.
    va_list measure;
    va_copy(measure, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(size > 0 ? size_t(size) : 0, '\0');
    if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    // A message that is empty or fails to format still reaches the handler, as an empty string.
    handler.load()(level, text.c_str());
}

}  // namespace detail

}  // namespace kit
