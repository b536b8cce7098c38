# Floating point the same everywhere the simulation runs, so that one game played on two machines or
# two builds stays the same game: IEEE arithmetic as written, never -ffast-math or its parts, and no
# contraction of a multiply and an add into one fused instruction, which rounds once instead of twice.
# GCC contracts by default wherever the target has FMA; our x86-64 baseline has none, so this costs
# nothing there, and it keeps a build for a newer -march from drifting. Set for every target, since the
# simulation runs engine and game code alike; tests/cmake checks every compile command for it.
set(ORVEL_FLOATING_POINT_OPTIONS -ffp-contract=off -fno-fast-math)
add_compile_options(${ORVEL_FLOATING_POINT_OPTIONS})
