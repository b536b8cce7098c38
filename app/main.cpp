// Process entry: the platform layer owns this thread (the message thread) and starts the application
// thread, whose result becomes the exit code.
#include "app/Application.h"
#include "orvel/platform/Platform.h"

int main(int argc, char** argv) { return orvel::PlatformContext::instance().run(argc, argv, applicationThreadMain); }
