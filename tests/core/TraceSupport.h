#pragma once

// Reading a Chrome trace-event file back: the named threads, the complete events of each thread and
// whether they nest (on one thread, two scopes are either apart or one holds the other). Header-only.

#include <algorithm>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace testsupport {

struct TraceScope {
    std::string name;
    double start = 0, duration = 0;
};

struct ReadTrace {
    std::map<int64_t, std::string> threadNames;
    std::map<int64_t, std::vector<TraceScope>> scopes;  // by thread
    int frameMarks = 0;

    // The scopes on the thread of this name.
    std::vector<TraceScope> scopesOf(const std::string& thread) const {
        for (const auto& [id, name] : threadNames) {
            if (name == thread && scopes.count(id) != 0) return scopes.at(id);
        }
        return {};
    }
};

// Throws nlohmann::json::exception when the text is not JSON of the expected shape.
inline ReadTrace readTrace(const std::string& text) {
    const nlohmann::json trace = nlohmann::json::parse(text);
    ReadTrace read;
    for (const nlohmann::json& event : trace.at("traceEvents")) {
        const std::string phase = event.at("ph");
        if (phase == "M" && event.at("name") == "thread_name") {
            read.threadNames[event.at("tid").get<int64_t>()] = event.at("args").at("name").get<std::string>();
        } else if (phase == "X") {
            read.scopes[event.at("tid").get<int64_t>()].push_back(
                {event.at("name").get<std::string>(), event.at("ts").get<double>(), event.at("dur").get<double>()});
        } else if (phase == "i" && event.at("name") == "Frame") {
            ++read.frameMarks;
        }
    }
    return read;
}

// The first pair of scopes on one thread that overlap without one holding the other, as a message;
// empty when every thread's scopes nest.
inline std::string nestingFault(const ReadTrace& trace) {
    for (auto [thread, scopes] : trace.scopes) {
        std::sort(scopes.begin(), scopes.end(), [](const TraceScope& a, const TraceScope& b) {
            return a.start != b.start ? a.start < b.start : a.duration > b.duration;
        });
        std::vector<const TraceScope*> open;
        for (const TraceScope& scope : scopes) {
            while (!open.empty() && open.back()->start + open.back()->duration <= scope.start) open.pop_back();
            if (!open.empty() && scope.start + scope.duration > open.back()->start + open.back()->duration) {
                return "on thread " + std::to_string(thread) + " '" + scope.name + "' overlaps the end of '" +
                       open.back()->name + "'";
            }
            open.push_back(&scope);
        }
    }
    return {};
}

}  // namespace testsupport
