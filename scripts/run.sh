#!/usr/bin/env bash
# Installs what is missing, builds the game and its data, and runs it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The game and what it needs to run (its data and the tools that make it); the tests and benchmarks are
# built by scripts/test.sh.
cmake --build "$root/build" --target halvo_app
cd "$root/build/game/halvo"
if [ -z "${DISPLAY:-}" ]; then
    echo "No DISPLAY: running the game on a virtual X server (Xvfb)."
    exec xvfb-run -a -s "-screen 0 1280x720x24" ./halvo "$@"
fi
exec ./halvo "$@"
