#!/usr/bin/env bash
# Fuzzes every reader of outside bytes with libFuzzer (clang, ASan + UBSan).
#   tools/fuzz.sh [SECONDS] [TARGET...]   default: 60 s each, every target, all at once
# Each target starts from its seeds (fuzz/corpus/NAME) and regression inputs
# (fuzz/regressions/NAME); what it learns stays in build/fuzz/work/NAME, crashes go to
# build/fuzz/findings/NAME. A finding belongs in fuzz/regressions/NAME once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
shift || true
CXX=$(command -v clang++-14 || command -v clang++ || true)
[ -n "$CXX" ] || { echo "fuzz: clang++ is needed (apt-get install clang-14 libclang-rt-14-dev)" >&2; exit 2; }
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEYRA_FUZZ=ON -DCMAKE_CXX_COMPILER="$CXX" >/dev/null
cmake --build build/fuzz
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
pids=()
for t in "${targets[@]}"; do
  work=build/fuzz/work/$t findings=build/fuzz/findings/$t
  mkdir -p "$work" "$findings"
  seeds=(fuzz/corpus/"$t" fuzz/regressions/"$t")
  existing=()
  for s in "${seeds[@]}"; do [ -d "$s" ] && existing+=("$s"); done
  # The first folder is the one libFuzzer adds new inputs to.
  nice -n 10 build/fuzz/fuzz/"$t" -max_total_time="$SECONDS_EACH" -print_final_stats=1 -timeout=10 \
    -rss_limit_mb=4096 -artifact_prefix="$findings/" "$work" "${existing[@]}" >"build/fuzz/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
printf '%-24s %12s %8s %s\n' target runs corpus findings
for t in "${targets[@]}"; do
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build/fuzz/$t.log" | grep -o '[0-9]*$' || echo "?")
  found=$(find "build/fuzz/findings/$t" -type f | wc -l)
  printf '%-24s %12s %8s %s\n' "$t" "$runs" "$(find "build/fuzz/work/$t" -type f | wc -l)" "$found"
done
exit $status
