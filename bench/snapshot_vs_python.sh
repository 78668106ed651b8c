#!/bin/sh
# Reads and writes generated snapshots of 1x, 2x and 4x the realistic size with snapshot_bench
# and with Debian's /usr/bin/python3 json module, round by round, and prints the times, the floors and the
# memory of a fresh process that reads each file as the program does at start-up.
#   bench/snapshot_vs_python.sh BUILD_DIR [ROUNDS]   (a Release build with -DVEYRA_BENCH=ON)
# Pin it to quiet cores when the machine is busy: taskset -c 6,7 bench/snapshot_vs_python.sh ...
set -eu
build=${1:-build/bench}
rounds=${2:-7}
bench="$build/bench/snapshot_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for scale in 1 2 4; do
    mkdir -p "$work/$scale"
    file="$work/$scale/snapshot.json"
    "$bench" --generate "$file" "$scale" 2>/dev/null
    echo "== ${scale}x"
    "$bench" --compare "$file" "$rounds"
    "$bench" --load "$work/$scale"
done
