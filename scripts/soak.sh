#!/usr/bin/env bash
# Soak: plays the game with random player input for a while and checks that it holds up.
#
#   scripts/soak.sh [seconds]        (default 60)
#
# Builds the game with AddressSanitizer + UndefinedBehaviorSanitizer (build-soak/), starts it on its own
# Xvfb with the default mission, and lets tools/soakdriver play it for the given number of seconds:
# mouse moves, clicks and drags with every button, Shift-drags, the wheel, the camera keys, window
# resizes, the order, speed, quick save and load keys, the pause menu opened and closed,
# and clicks on every button and checkbox of the "Developer tools" window. Then it asks the
# window to close. The run passes when
#   - the game exits with code 0,
#   - no sanitizer report was written (the game's own or one of the shader compiler it starts), and
#   - the resident memory did not grow from one minute after the start (half-way through for runs
#     shorter than two minutes) to the end: scripts/soak-memory.sh judges the samples, which are printed.
# The random seed is printed; SOAK_SEED=<seed> replays the same sequence of actions. Logs stay in
# <build>/soak-log/. SOAK_BUILD_DIR names the build folder (default build-soak/; the test command
# passes its own ASan build, which has the same configuration): a folder that is not configured yet is
# made the sanitized build, one that is keeps its own configuration, so that a Release build can be
# played for an hour to judge its memory; SOAK_DRIVER_ARGS passes further options to the driver;
# SOAK_BUILD=0 runs the game as it was last built there, without installing or building anything.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
    echo "usage: $0 [seconds]" >&2
    exit 2
fi
build="${SOAK_BUILD_DIR:-$root/build-soak}"
game_dir="$build/game/halvo"
log="$build/soak-log"
# The longest the game may take to start (sanitized, on a software renderer) and to shut down.
startup_seconds=300
shutdown_seconds=180
rss_interval=2
# Memory is judged from this time on (half-way through for shorter runs): start-up is over by then.
rss_reference_seconds=60

if [ "${SOAK_BUILD:-1}" != "0" ]; then
    bash "$root/scripts/install-deps.sh"
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVEL_SANITIZE=address >/dev/null
    fi
    cmake --build "$build" -j "$(nproc)" --target halvo_app soakdriver
fi

rm -rf "$log"
mkdir -p "$log/sanitizer"
xvfb_pid=""
game_pid=""
sampler_pid=""
cleanup() {
    [ -n "$sampler_pid" ] && kill "$sampler_pid" 2>/dev/null || true
    [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT

# A private X server; it writes its display number to fd 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset 3>"$log/display" >"$log/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 150); do
    grep -q . "$log/display" 2>/dev/null && break
    sleep 0.1
done
display_number="$(head -n1 "$log/display")"
[ -n "$display_number" ] || { echo "soak: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display_number"

# Sanitizer reports go to files, so that those of child processes (the shader compiler) count too.
# A smaller quarantine of freed memory than the default 256 MB fills within seconds, so that the memory
# check measures the game rather than the sanitizer filling its quarantine.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:quarantine_size_mb=64:log_path=$log/sanitizer/asan"
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$log/sanitizer/ubsan"

# The random clicks may reach the sound's volumes: they are kept beside the logs, not in the user's
# settings.
export XDG_CONFIG_HOME="$log/config"
# The developer window is placed on first use only; without a saved layout it starts at (10, 10).
rm -f "$game_dir/imgui.ini"
(cd "$game_dir" && exec ./halvo) >"$log/game.log" 2>&1 &
game_pid=$!
start=$SECONDS
echo "soak: game started (pid $game_pid) on display $DISPLAY; logs in $log"

# Resident memory of the game: seconds since its start and kilobytes, one sample a line.
(
    while kill -0 "$game_pid" 2>/dev/null; do
        rss="$(awk '/^VmRSS:/ {print $2}' "/proc/$game_pid/status" 2>/dev/null || true)"
        [ -n "$rss" ] && echo "$((SECONDS - start)) $rss"
        sleep "$rss_interval"
    done
) >"$log/rss" &
sampler_pid=$!

seed="${SOAK_SEED:-$(od -An -N8 -tu8 /dev/urandom | tr -d ' ')}"
echo "soak: seed $seed (replay: SOAK_SEED=$seed scripts/soak.sh $seconds)"
driver_status=0
# shellcheck disable=SC2086
ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="print_stacktrace=1" \
    "$build/tools/soakdriver/soakdriver" --seconds "$seconds" --seed "$seed" --title halvo \
    --startup-seconds "$startup_seconds" ${SOAK_DRIVER_ARGS:-} || driver_status=$?
end=$((SECONDS - start))

game_status=""
for _ in $(seq $((shutdown_seconds * 10))); do
    if ! kill -0 "$game_pid" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if kill -0 "$game_pid" 2>/dev/null; then
    echo "soak: the game did not exit within ${shutdown_seconds}s of the close request; killed" >&2
    kill -KILL "$game_pid" 2>/dev/null || true
fi
set +e
wait "$game_pid"
game_status=$?
set -e
game_pid=""
kill "$sampler_pid" 2>/dev/null || true
wait "$sampler_pid" 2>/dev/null || true
sampler_pid=""

failures=()
[ "$driver_status" -eq 0 ] || failures+=("the soak driver failed with code $driver_status")
[ "$game_status" -eq 0 ] || failures+=("the game exited with code $game_status")

reports=("$log"/sanitizer/*)
[ -e "${reports[0]}" ] || reports=()
if [ ${#reports[@]} -gt 0 ]; then
    failures+=("${#reports[@]} sanitizer report(s)")
    for report in "${reports[@]}"; do
        echo "---- $report"
        head -n 60 "$report"
    done
fi
if grep -qE 'ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|runtime error:|SUMMARY: [A-Za-z]+Sanitizer' "$log/game.log"; then
    failures+=("a sanitizer report in the game's output")
fi

# Memory: every sample from the reference time on, judged by scripts/soak-memory.sh (medians of four
# quarters, so that a dip or a spike does not decide the verdict).
reference_at=$rss_reference_seconds
[ $((end / 2)) -lt "$reference_at" ] && reference_at=$((end / 2))
memory_status=0
bash "$root/scripts/soak-memory.sh" "$log/rss" "$reference_at" "$end" || memory_status=$?
case "$memory_status" in
    0) ;;
    1) failures+=("resident memory grew (see the verdict above)") ;;
    *) failures+=("too few memory samples") ;;
esac

if [ ${#failures[@]} -gt 0 ]; then
    echo "---- last lines of the game's output ($log/game.log)"
    tail -n 40 "$log/game.log"
    for failure in "${failures[@]}"; do
        echo "soak: FAILED: $failure" >&2
    done
    echo "soak: replay with SOAK_SEED=$seed scripts/soak.sh $seconds" >&2
    exit 1
fi
echo "soak: passed (${seconds}s of random play, seed $seed, game ran ${end}s, exit code 0)"
