// Process entry: the platform layer owns this thread (the message thread) and starts the application
// thread, whose result becomes the exit code. A failure to open the window is reported the same way
// as a failure on the application thread: its message in the log, and a non-zero exit code. The log
// goes to standard error and to halvo.log in the working directory.
#include <exception>

#include "app/Application.h"
#include "app/StartupReport.h"
#include "orvel/core/Log.h"
#include "orvel/platform/Platform.h"

int main(int argc, char** argv) {
    StartupReport::instance().stage("main entered");
    orvel::openLogFile(orvel::kLogFileName);
    try {
        return orvel::PlatformContext::instance().run(argc, argv, applicationThreadMain);
    } catch (const std::exception& error) {
        orvel::log(orvel::LogLevel::Error, error.what());
        return 1;
    }
}
