#!/usr/bin/env bash
# Measures the catalog against the single view on the 47,636-key file: a chain of three members
# (three copies of the file, as de_AT, de and en) opened in one process against its members
# opened as views, rounds of each in turn, read and mapped; and an application's start (open and
# one lookup, as a process) on the chain next to the view's client on one file. Prints the
# results; bench/README.md's catalog section holds a run of it.
#
# Environment: BUILD_DIR (default build/view-bench), RUNS (process runs, default 200), ROUNDS
# (rounds of opening, default 201).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/process_clients.sh
root=$PWD
BUILD_DIR=${BUILD_DIR:-build/view-bench}
RUNS=${RUNS:-200}
ROUNDS=${ROUNDS:-201}
data=$root/bench/data
out=$data/out
mkdir -p "$out"

bash .ci/install-packages.sh cmake ninja-build g++ libbenchmark-dev hyperfine time python3

cmake --preset release -B "$BUILD_DIR" -DINIC_BUILD_BENCH=ON -DINIC_WARNINGS_AS_ERRORS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target inic inic_view_client inic_catalog_client \
  inic_catalog_open_timing_client -j 4
[[ -f $data/lang-medium.json ]] || python3 bench/generate_language_file.py --sizes medium
"$BUILD_DIR/driver/inic" "$data/lang-medium.utf16le.ini" "$out/lang-medium.bin" >/dev/null
chain=$out/catalog
mkdir -p "$chain"
for locale in de_AT de en; do cp "$out/lang-medium.bin" "$chain/strings_$locale.bin"; done
pattern="$chain/strings_{locale}.bin"

echo "== opening a chain of three against its members, median of $ROUNDS interleaved rounds"
for image in read map; do
  printf '%s: ' "$image"
  "$BUILD_DIR/bench/inic_catalog_open_timing_client" "$pattern" "$ROUNDS" "$image" de_AT de en
done

echo "== an application's start: open and one lookup"
# A key from the middle of the file.
read -r section key < <(middle_key "$out/lang-medium.bin")
echo "looking up [$section] $key"
names=("view, read" "view, mapped" "catalog of three, read" "catalog of three, mapped")
commands=(
  "$BUILD_DIR/bench/inic_view_client $chain/strings_en.bin $section $key"
  "$BUILD_DIR/bench/inic_view_client $chain/strings_en.bin $section $key map"
  "$BUILD_DIR/bench/inic_catalog_client $pattern $section $key read de_AT de en"
  "$BUILD_DIR/bench/inic_catalog_client $pattern $section $key map de_AT de en"
)
time_clients "$BUILD_DIR/catalog.json"
