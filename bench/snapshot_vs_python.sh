#!/bin/sh
# Reads and writes one large snapshot with snapshot_bench and with python3's json module,
# and prints the speed ratios and the memory of the loaded snapshot.
#   bench/snapshot_vs_python.sh BUILD_DIR     (a Release build with -DVEYRA_BENCH=ON)
set -eu
build=${1:-build/bench}
bench="$build/bench/snapshot_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/snapshot.json"

"$bench" --generate "$file"
"$bench" --file "$file" --benchmark_format=json >"$work/cpp.json" 2>"$work/memory.txt"

python3 - "$file" "$work/cpp.json" "$work/memory.txt" <<'PY'
import json, sys, time

path, cpp_path, memory_path = sys.argv[1:4]
raw = open(path, 'rb').read()

def best(fn, rounds=7):
    times = []
    for _ in range(rounds):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return min(times) * 1000

data = json.loads(raw)
py_load = best(lambda: json.loads(raw))
py_dump_ascii = best(lambda: json.dumps(data, separators=(',', ':')).encode())
py_dump_utf8 = best(lambda: json.dumps(data, separators=(',', ':'), ensure_ascii=False).encode('utf-8'))
py_dump = min(py_dump_ascii, py_dump_utf8)

cpp = {b['name'].split('/')[0]: b['real_time'] for b in json.load(open(cpp_path))['benchmarks']}
read_ms, write_ms = cpp['BM_ReadSnapshot'], cpp['BM_WriteSnapshot']
memory = dict(line.split() for line in open(memory_path) if len(line.split()) == 2)

print(f"file size            {len(raw) / 1e6:8.2f} MB")
print(f"read  C++ {read_ms:8.2f} ms   python json.loads {py_load:8.2f} ms   ratio {py_load / read_ms:5.2f}x (target >= 4)")
print(f"write C++ {write_ms:8.2f} ms   python json.dumps {py_dump:8.2f} ms   ratio {py_dump / write_ms:5.2f}x (target >= 6)")
print(f"      (python dumps ascii {py_dump_ascii:.2f} ms, utf-8 {py_dump_utf8:.2f} ms; the faster one is used)")
print(f"loaded snapshot      RSS growth {float(memory['rss_growth_mb']):.2f} MB = {float(memory['rss_ratio']):.2f}x file, "
      f"heap in use {float(memory['heap_growth_mb']):.2f} MB = {float(memory['heap_ratio']):.2f}x file (target <= 2)")
PY
