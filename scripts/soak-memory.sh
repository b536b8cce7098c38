#!/usr/bin/env bash
# The soak's memory verdict: did the game's resident memory grow while it was played?
#
#   scripts/soak-memory.sh <samples> <from seconds> <to seconds>
#
# <samples> holds one sample a line, seconds since the game started and resident kilobytes, as
# scripts/soak.sh records them every two seconds. Only the samples from <from> to <to> count (the start-up
# before <from> loads everything the game holds). A straight line is fitted to all of them (least
# squares), and growth is the line's rise from <from> to <to> against its height at <from>: every sample
# weighs the same, so a dip or a spike of a few samples (the allocator's caches, the sanitizer's
# quarantine) moves the line little, while a leak lifts all of it. The verdict fails when
#   - the line rises by 10% or more, or
#   - the samples span three minutes or more and the line rises by 4% or more: a leak of a few megabytes
#     a minute. Shorter runs swing by more than that without leaking, so only the larger limit holds.
# Prints every sample (seconds:MB), the line and the verdict. Exit code: 0 passed, 1 grew, 2 too few
# samples to judge.
set -euo pipefail
if [ $# -ne 3 ]; then
    echo "usage: $0 <samples> <from seconds> <to seconds>" >&2
    exit 2
fi
samples="$1"
from="$2"
to="$3"
# The rise that fails any run, and the rise that fails a run long enough to tell a leak from the
# allocator's swings, in percent; that length in seconds.
any_rise_limit=10
long_rise_limit=4
long_run_seconds=180
# The fewest samples a line is fitted to.
min_samples=8

awk -v from="$from" -v to="$to" -v any="$any_rise_limit" -v long="$long_rise_limit" \
    -v long_seconds="$long_run_seconds" -v minimum="$min_samples" '
{
    line = line sprintf(" %d:%d", $1, $2 / 1024)
    if (++printed % 12 == 0) { print "soak: memory" line; line = "" }
    if ($1 >= from && $1 <= to) { t[++n] = $1; kb[n] = $2; st += $1; skb += $2 }
}
END {
    if (line != "") print "soak: memory" line
    if (n < minimum) {
        printf "soak: memory: %d samples from %ds to %ds, too few to judge\n", n, from, to
        exit 2
    }
    mt = st / n
    mkb = skb / n
    for (i = 1; i <= n; i++) { sxy += (t[i] - mt) * (kb[i] - mkb); sxx += (t[i] - mt) ^ 2 }
    slope = sxx > 0 ? sxy / sxx : 0
    start = mkb + slope * (from - mt)
    rise = slope * (to - from) * 100 / start
    limit = t[n] - t[1] >= long_seconds ? long : any
    printf "soak: memory from %ds to %ds: a line through the samples goes from %d MB to %d MB (%+.1f%%, limit %d%%)\n", \
        from, to, start / 1024, (start + slope * (to - from)) / 1024, rise, limit
    if (rise >= limit) {
        printf "soak: resident memory grew by %.1f%% (limit %d%%)\n", rise, limit
        exit 1
    }
}' "$samples"
