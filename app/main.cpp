// Process entry: the platform layer owns this thread (the message thread) and starts the application
// thread, whose result becomes the exit code. A failure to open the window is reported the same way
// as a failure on the application thread: its message, and a non-zero exit code.
#include <cstdio>
#include <exception>

#include "app/Application.h"
#include "app/StartupReport.h"
#include "orvel/platform/Platform.h"

int main(int argc, char** argv) {
    StartupReport::instance().stage("main entered");
    try {
        return orvel::PlatformContext::instance().run(argc, argv, applicationThreadMain);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
