#pragma once

// The profiler's recording as a Chrome trace-event JSON file, which Perfetto (ui.perfetto.dev) and
// chrome://tracing open: each kept sample a complete event on its thread's track, each thread named,
// frames marked as global instant events. Times are microseconds since recording started.

#include <filesystem>
#include <ostream>
#include <string>

namespace orvel::profiler {

// The recording so far as the JSON text of a trace.
std::string chromeTrace();
// The same text, written to `out` as it is made.
void writeChromeTrace(std::ostream& out);

// Writes the trace to `file` (creating its folder). Returns false, and logs the file and the reason,
// when it cannot. Any thread.
bool writeChromeTrace(const std::filesystem::path& file);

}  // namespace orvel::profiler
