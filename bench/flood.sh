#!/usr/bin/env bash
# Times `inic in.ini out.bin` on files whose keys or section names collide under FNV-1 next to
# their twins of the same shape, and a client's LoadBinary and lookups of the compiled files;
# prints the table that bench/README.md shows under "Colliding keys".
#
# Environment: RUNS (hyperfine runs per compile, default 10), BUILD_DIR (default
# build/bench-release), KEYS and SECTIONS (names per file, default 200000 and 100000).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

RUNS=${RUNS:-10}
BUILD_DIR=${BUILD_DIR:-build/bench-release}
KEYS=${KEYS:-200000}
SECTIONS=${SECTIONS:-100000}
data=$root/bench/data
results=$data/results
mkdir -p "$data/out" "$results"

step() { printf '\n== %s\n' "$*"; }

step "packages"
bash .ci/install-packages.sh cmake ninja-build g++ libbenchmark-dev hyperfine \
  python3

step "release build in $BUILD_DIR"
cmake --preset release -B "$BUILD_DIR" -DINIC_BUILD_BENCH=ON -DINIC_WARNINGS_AS_ERRORS=OFF \
  >"$results/flood-configure.log" || { cat "$results/flood-configure.log"; exit 1; }
cmake --build "$BUILD_DIR" --target inic inic_bench -j "$(nproc)"
inic=$root/$BUILD_DIR/driver/inic
micro=$root/$BUILD_DIR/bench/inic_bench

step "data"
python3 bench/generate_colliding_file.py --keys "$KEYS" --sections "$SECTIONS"

names=()
for bits in 16 32; do
  for shape in keys sections; do names+=("collide$bits-$shape" "twin$bits-$shape"); done
done

step "compiles (hyperfine, $RUNS runs each)"
hf_args=()
for name in "${names[@]}"; do
  hf_args+=(-n "$name" "$inic $data/$name.utf16le.ini $data/out/$name.bin")
done
hyperfine -N --warmup 1 --runs "$RUNS" --export-json "$results/flood-compile.json" "${hf_args[@]}"

step "library: LoadBinary and GetString of every key"
"$micro" --benchmark_filter='^Flood' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_out="$results/flood-micro.json" \
  --benchmark_out_format=json

step "results"
python3 - "$data" "${names[@]}" <<'EOF'
import json
import os
import sys

data, names = sys.argv[1], sys.argv[2:]
results = os.path.join(data, "results")
runs = json.load(open(os.path.join(results, "flood-compile.json")))["results"]
# Process time: the wall time of a short run on a shared machine says more about the others.
compile_s = {r["command"]: r["user"] + r["system"] for r in runs}
micro = {}
for b in json.load(open(os.path.join(results, "flood-micro.json")))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        micro[b["run_name"]] = b
size = {n: os.path.getsize(os.path.join(data, n + ".utf16le.ini")) for n in names}


def per_lookup_ns(name):
    return 1e9 / micro["FloodGetString/" + name]["items_per_second"]


def load_ms(name):
    return micro["FloodLoadBinary/" + name]["cpu_time"]


print("| File | Size | Compile, user + sys (s) | ÷ twin | LoadBinary, CPU (ms) | ÷ twin "
      "| GetString (ns each) | ÷ twin |")
print("|---|--:|--:|--:|--:|--:|--:|--:|")
for name in names:
    twin = name.replace("collide", "twin")
    row = [f"`{name}`", f"{size[name] / 1e6:.1f} MB", f"{compile_s[name]:.3f}",
           f"{compile_s[name] / compile_s[twin]:.2f}", f"{load_ms(name):.1f}",
           f"{load_ms(name) / load_ms(twin):.2f}", f"{per_lookup_ns(name):.0f}",
           f"{per_lookup_ns(name) / per_lookup_ns(twin):.2f}"]
    print("| " + " | ".join(row) + " |")
EOF
