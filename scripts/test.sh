#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite:
#   1. every test under AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/);
#   2. the concurrency tests (label "concurrent") under ThreadSanitizer (build-tsan/);
#   3. each libFuzzer target for a short bounded time (build-fuzz/, clang);
#   4. the soak: the game of step 1's build played with random input on its own Xvfb (scripts/soak.sh).
# Before it builds anything it checks the layout of every C++ file (scripts/check-format.sh); the build
# itself checks that the engine (orvel/) includes and calls nothing of the game (halvo/).
# Every build treats compiler warnings as errors (ORVEL_WARNINGS_AS_ERRORS): the AddressSanitizer build,
# the optimised ThreadSanitizer build (gcc's -O2 warnings) and the clang fuzz build (clang's own).
# FUZZ_SECONDS sets the time per fuzz target (default 20; 0 skips fuzzing), SOAK_SECONDS the soak's
# playing time (default 60; 0 skips the soak).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
fuzz_seconds="${FUZZ_SECONDS:-20}"
soak_seconds="${SOAK_SECONDS:-60}"
bash "$root/scripts/install-deps.sh"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/support/tsan.supp"

summary="$(mktemp)"
trap 'rm -f "$summary"' EXIT
# Runs ctest in a build folder, keeping its closing counts for the summary at the end.
run_ctest() {
    local dir="$1"
    shift
    (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 "$@") | tee -a "$summary"
}

echo "== Formatting (clang-format, dry run)"
bash "$root/scripts/check-format.sh"

echo "== Tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVEL_SANITIZE=address \
    -DORVEL_WARNINGS_AS_ERRORS=ON
cmake --build "$root/build-asan" -j "$jobs"
run_ctest "$root/build-asan"

echo "== Concurrency tests (ThreadSanitizer)"
# The benchmarks are built (and so kept building) by the first build; here they would only fill the disk.
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_SANITIZE=thread \
    -DORVEL_WARNINGS_AS_ERRORS=ON -DORVEL_BENCHMARKS=OFF
cmake --build "$root/build-tsan" -j "$jobs"
# --no-tests=error: a label that selects nothing must not pass as a clean run.
run_ctest "$root/build-tsan" -L concurrent --no-tests=error

if [ "$fuzz_seconds" != "0" ]; then
    echo "== Fuzzing (${fuzz_seconds}s per target)"
    CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DORVEL_FUZZERS=ON -DORVEL_BUILD_GAME_DATA=OFF -DORVEL_WARNINGS_AS_ERRORS=ON
    mapfile -t targets < <(cd "$root/fuzz" && ls *.cpp 2>/dev/null | sed 's/\.cpp$//')
    if [ ${#targets[@]} -gt 0 ]; then
        cmake --build "$root/build-fuzz" -j "$jobs" --target "${targets[@]/#/fuzz_}"
        for t in "${targets[@]}"; do
            corpus="$root/build-fuzz/corpus/$t"
            mkdir -p "$corpus"
            seeds=()
            [ -d "$root/fuzz/seeds/$t" ] && seeds=("$root/fuzz/seeds/$t")
            # The saved game's reader gets files up to the largest the game reads (kMaxSaveFileBytes),
            # which is where what a load allocates shows.
            max_len=65536
            [ "$t" = save_game ] && max_len=$((64 << 20))
            echo "-- fuzz_$t"
            (cd "$root/build-fuzz" && ASAN_OPTIONS=detect_leaks=1 \
                "./fuzz/fuzz_$t" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -max_len="$max_len" \
                -print_final_stats=1 "$corpus" "${seeds[@]}" 2>&1 | tail -n 12)
        done
    fi
fi
if [ "$soak_seconds" != "0" ]; then
    echo "== Soak (${soak_seconds}s of random play)"
    SOAK_BUILD_DIR="$root/build-asan" bash "$root/scripts/soak.sh" "$soak_seconds"
fi
total=$(grep -oE 'tests failed out of [0-9]+' "$summary" | awk '{s += $5} END {print s + 0}')
echo "== All tests passed"
echo "tests: $total passed, 0 failed"
