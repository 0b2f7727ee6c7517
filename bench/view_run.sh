#!/usr/bin/env bash
# Measures the compiled view against LoadBinary: opening the 100 MB compiled file (read and
# mapped), 10,000 random lookups, and an application's start on the 47,636-key file (open and
# one lookup, as a process) next to a LoadBinary client and an ICU resource-bundle client with
# the same strings. Prints the results; bench/README.md's view section holds a run of it.
#
# Environment: BUILD_DIR (default build/view-bench), RUNS (process runs, default 200).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/process_clients.sh
root=$PWD
BUILD_DIR=${BUILD_DIR:-build/view-bench}
RUNS=${RUNS:-200}
data=$root/bench/data
out=$data/out
mkdir -p "$out"

bash .ci/install-packages.sh cmake ninja-build g++ pkg-config libbenchmark-dev hyperfine time \
  python3 icu-devtools libicu-dev

cmake --preset release -B "$BUILD_DIR" -DINIC_BUILD_BENCH=ON -DINIC_WARNINGS_AS_ERRORS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target inic inic_bench inic_view_client inic_loadbinary_client -j 4
[[ -f $data/lang-large.json ]] || python3 bench/generate_language_file.py
for size in medium large; do
  "$BUILD_DIR/driver/inic" "$data/lang-$size.utf16le.ini" "$out/lang-$size.bin" >/dev/null
done

echo "== library: open and lookups (median of 5 repetitions)"
"$BUILD_DIR/bench/inic_bench" \
  --benchmark_filter='^(LoadBinary/large|ViewOpen/.*|ViewLookups/large|DocumentLookups/.*)$' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_display_aggregates_only=true 2>&1 | grep -E 'median|^Benchmark|---'

echo "== an application's start on the 47,636-key file"
icu=$BUILD_DIR/icu
mkdir -p "$icu"
python3 bench/view_clients/icu_bundle.py "$out/lang-medium.bin" "$icu/lang.txt" lang
genrb -q -d "$icu" "$icu/lang.txt"
g++ -std=c++20 -O2 bench/view_clients/icu_client.cpp -o "$icu/icu_client" \
  $(pkg-config --cflags --libs icu-uc)
# A key from the middle of the file.
read -r section key < <(middle_key "$out/lang-medium.bin")
echo "looking up [$section] $key"
names=("view, read" "view, mapped" "LoadBinary" "ICU resource bundle")
commands=(
  "$BUILD_DIR/bench/inic_view_client $out/lang-medium.bin $section $key"
  "$BUILD_DIR/bench/inic_view_client $out/lang-medium.bin $section $key map"
  "$BUILD_DIR/bench/inic_loadbinary_client $out/lang-medium.bin $section $key"
  "$icu/icu_client $icu lang $section $key"
)
time_clients "$BUILD_DIR/clients.json"
