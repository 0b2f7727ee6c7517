#!/usr/bin/env bash
# Compares two release builds on the 100 MB compiled file: the view's open (read and mapped,
# inic_bench's ViewOpen/large) and inic-check and inic-dump --stats on the file, in interleaved
# runs, and prints the medians. Both builds need INIC_BUILD_BENCH=ON.
#
# Usage: bench/compiled_ab.sh BASE_BUILD_DIR NEW_BUILD_DIR
# Environment: RUNS (interleaved runs of each, default 15).
set -euo pipefail
cd "$(dirname "$0")/.."
base=$(realpath "$1")
new=$(realpath "$2")
RUNS=${RUNS:-15}
export INIC_BENCH_DATA=$PWD/bench/data
[[ -f $INIC_BENCH_DATA/lang-large.utf16le.ini ]] ||
  python3 bench/generate_language_file.py --seed 7 --sizes large >/dev/null
compiled=$INIC_BENCH_DATA/out/lang-large.bin
mkdir -p "$INIC_BENCH_DATA/out"
"$new/driver/inic" "$INIC_BENCH_DATA/lang-large.utf16le.ini" "$compiled" >/dev/null

python3 - "$base" "$new" "$RUNS" "$compiled" <<'PY'
import json, statistics, subprocess, sys, time
base, new, runs, compiled = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]

def view_open(build):
    out = subprocess.run(
        [build + "/bench/inic_bench", "--benchmark_filter=^ViewOpen/large/(read|map)$",
         "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    return {b["name"]: b["real_time"] for b in json.loads(out)["benchmarks"]}

def wall(command):
    start = time.perf_counter()
    subprocess.run(command, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1000

rows = {}
for _ in range(runs):
    for label, build in (("base", base), ("new", new)):
        for name, ms in view_open(build).items():
            rows.setdefault(name, {}).setdefault(label, []).append(ms)
        rows.setdefault("inic-check", {}).setdefault(label, []).append(
            wall([build + "/driver/inic-check", compiled]))
        rows.setdefault("inic-dump --stats", {}).setdefault(label, []).append(
            wall([build + "/driver/inic-dump", "--stats", compiled]))

print("| 100 MB compiled file, median of %d interleaved runs | base (ms) | new (ms) | change |" % runs)
print("|---|--:|--:|--:|")
for name, result in rows.items():
    b, n = statistics.median(result["base"]), statistics.median(result["new"])
    print("| %s | %.1f | %.1f | %+.1f %% |" % (name, b, n, (n / b - 1) * 100))
PY
