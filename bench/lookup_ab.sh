#!/usr/bin/env bash
# Lookups by UTF-8 name (inic_bench's ViewUtf8Lookups and CatalogUtf8Lookups: a million found
# and a million missing keys) in two or more release builds, in interleaved rounds on one pinned
# core, and the medians. Each build needs INIC_BUILD_BENCH=ON; to measure an older commit, build
# it with this branch's bench/view_bench.cpp copied in.
#
# Usage: bench/lookup_ab.sh NAME=BUILD_DIR NAME=BUILD_DIR...
# Environment: ROUNDS (default 9), CPU (the core to pin to, default 3), SIZES (default medium).
set -euo pipefail
cd "$(dirname "$0")/.."
export INIC_BENCH_DATA=$PWD/bench/data
[[ -f $INIC_BENCH_DATA/lang-medium.utf16le.ini ]] ||
  python3 bench/generate_language_file.py --seed 7 --sizes medium,large >/dev/null

python3 - "${ROUNDS:-9}" "${CPU:-3}" "${SIZES:-medium}" "$@" <<'PY'
import json, statistics, subprocess, sys
rounds, cpu, sizes = int(sys.argv[1]), sys.argv[2], sys.argv[3].split(",")
builds = [arg.split("=", 1) for arg in sys.argv[4:]]
pattern = "^(View|Catalog)Utf8Lookups/(%s)/(hit|miss)$" % "|".join(sizes)
times = {}
for _ in range(rounds):
    for name, build in builds:
        out = subprocess.run(
            ["taskset", "-c", cpu, build + "/bench/inic_bench", "--benchmark_filter=" + pattern,
             "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
        for b in json.loads(out)["benchmarks"]:
            # Milliseconds for a million lookups: nanoseconds for one.
            times.setdefault(b["name"], {}).setdefault(name, []).append(b["real_time"])
names = [name for name, _ in builds]
print("| ns per lookup, median of %d rounds | %s | %s |" % (
    rounds, " | ".join(names), " | ".join("%s ÷ %s" % (n, names[0]) for n in names[1:])))
print("|---|" + "--:|" * (2 * len(names) - 1))
for bench, result in times.items():
    medians = [statistics.median(result[n]) for n in names]
    print("| %s | %s | %s |" % (bench, " | ".join("%.0f" % m for m in medians),
                                " | ".join("%.2f" % (m / medians[0]) for m in medians[1:])))
PY
