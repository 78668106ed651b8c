#!/usr/bin/env bash
# A refresh of the sandbox's default account while a share of its data calls fail in every way
# the sandbox knows (503, 429, a dropped connection, a stall), timed round by round against the
# same refresh without faults; also how many sources each round recorded as failed.
#   bench/faulted_refresh.sh BUILD_DIR [ROUNDS] [RATE]   (defaults: 5 rounds, rate 0.3)
# Each round is a fresh data directory's first refresh (sign-in, then every source).
set -euo pipefail
build="${1:-build/bench}"
rounds="${2:-5}"
rate="${3:-0.3}"
# shellcheck source=tools/sandbox-dir.sh
. "$(dirname "$0")/../tools/sandbox-dir.sh"

run_rounds() {
  local label="$1"
  shift
  start_sandbox "$build" "$@"
  local times=() failed=()
  for r in $(seq "$rounds"); do
    rm -rf "$work/data" && mkdir -p "$work/data"
    cp "$work/sandbox/settings.json" "$work/data/settings.json"
    install -m 600 "$work/sandbox/asc.json" "$work/data/asc.json"
    local start end out
    start=$(date +%s.%N)
    out=$("$dev_bin" --endpoints "$work/sandbox/endpoints.json" --data-dir "$work/data" \
      --client "$work/sandbox/client.json" --refresh 2>&1 | tail -1) || true
    end=$(date +%s.%N)
    # The refresh's own time, to the stored snapshot (what the window waits for); the report
    # import that follows it is printed apart.
    times+=("$(echo "$out" | sed -n 's/.*source errors [0-9]*, \([0-9.]*\) s.*/\1/p')")
    failed+=("$(echo "$out" | sed -n 's/.*source errors \([0-9]*\).*/\1/p')")
    echo "  $label round $r: ${times[-1]} s refresh, $(echo "$end - $start" | bc) s process  ($out)"
  done
  kill "$sandbox_pid" 2>/dev/null || true
  wait "$sandbox_pid" 2>/dev/null || true
  sandbox_pid=""
  rm -rf "$work"
  printf '%s\n' "${times[@]}" | sort -g | awk -v l="$label" '{v[NR]=$1} END {
    m = NR % 2 ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2
    printf "%s: min %.2f s / median %.2f s / max %.2f s over %d rounds\n", l, v[1], m, v[NR], NR }'
}

echo "default sandbox account, fault rate $rate of 503,429,drop,stall (stall held 30 s)"
run_rounds "no faults" --fault-rate 0
run_rounds "faults $rate" --fault-rate "$rate" --fault-kinds 503,429,drop,stall
