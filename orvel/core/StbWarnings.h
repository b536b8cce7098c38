#pragma once

// stb's single-file libraries compiled into the engine warn under our warning flags; their
// implementations are included between these two macros, which silence those warnings and restore
// the flags afterwards.

#define ORVEL_STB_WARNINGS_OFF                                                             \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wunused-function\"") \
        _Pragma("GCC diagnostic ignored \"-Wmissing-field-initializers\"")                 \
            _Pragma("GCC diagnostic ignored \"-Wsign-compare\"")                           \
                _Pragma("GCC diagnostic ignored \"-Wimplicit-fallthrough\"")

#define ORVEL_STB_WARNINGS_ON _Pragma("GCC diagnostic pop")
