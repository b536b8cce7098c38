#!/usr/bin/env bash
# Checks that every C++ file of the tree is laid out as .clang-format says (a dry run: it changes
# nothing). On failure it lists the files; `clang-format -i FILE…` lays them out.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
report="$(mktemp)"
trap 'rm -f "$report"' EXIT
mapfile -t files < <(find app orvel halvo kit tools tests bench fuzz cmake -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
if ! clang-format --dry-run --Werror "${files[@]}" 2>"$report"; then
    echo "These files are not laid out as .clang-format says (run clang-format -i on them):"
    grep -oE '^[^:]+\.(h|cpp)' "$report" | sort -u | sed 's/^/  /'
    exit 1
fi
echo "${#files[@]} files laid out as .clang-format says"
