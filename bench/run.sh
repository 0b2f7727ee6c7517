#!/usr/bin/env bash
# Times `inic in.ini out.bin` on a generated 100 MB language file in its three encodings, on one
# core and on four, next to the tools people use for the same job, measures peak memory, the
# library's LoadBinary and inic::strings' messages (strings_run.sh), and writes the results table
# into bench/README.md.
#
# Environment: RUNS (hyperfine runs per command, default 5), SMALL_RUNS (runs of the 50 KB
# compile, default 300), STRINGS_ROUNDS (interleaved rounds of strings_run.sh's starts, default
# 200), BUILD_DIR (default build/bench-release), SEED (data generator seed,
# default 7), JOBS (build jobs, default all cores), NO_README=1 (print the table only).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

RUNS=${RUNS:-5}
SMALL_RUNS=${SMALL_RUNS:-300}
BUILD_DIR=${BUILD_DIR:-build/bench-release}
SEED=${SEED:-7}
data=$root/bench/data
out=$data/out
results=$data/results
mkdir -p "$out" "$results"
# A file without a byte order mark is read in the locale's codeset; make that UTF-8 everywhere.
export LC_ALL=C.UTF-8

step() { printf '\n== %s\n' "$*"; }

step "packages"
bash .ci/install-packages.sh cmake ninja-build g++ pkg-config libbenchmark-dev hyperfine \
  libinih-dev libsimpleini-dev libmimalloc-dev gettext time python3 util-linux gcc libfmt-dev \
  libicu-dev icu-devtools

step "release build in $BUILD_DIR"
# Compiler warnings do not make a measurement invalid, so they are not errors here.
cmake --preset release -B "$BUILD_DIR" -DINIC_BUILD_BENCH=ON -DINIC_WARNINGS_AS_ERRORS=OFF \
  >"$results/configure.log" || { cat "$results/configure.log"; exit 1; }
cmake --build "$BUILD_DIR" --target inic inic_bench inic_catalog_client inic_strings_bench \
  inic_plural_client inic_icu_strings_client -j "${JOBS:-$(nproc)}"
inic=$root/$BUILD_DIR/driver/inic
micro=$root/$BUILD_DIR/bench/inic_bench

step "data (seed $SEED)"
python3 bench/generate_language_file.py --seed "$SEED"

step "peer programs"
peers=$root/$BUILD_DIR/peers
mkdir -p "$peers"
cxx=(g++ -std=c++20 -O2 -DNDEBUG)
gcc -O2 -DNDEBUG bench/peers/inih_peer.c -o "$peers/inih_peer" $(pkg-config --cflags --libs inih)
"${cxx[@]}" bench/peers/simpleini_peer.cpp -o "$peers/simpleini_peer" \
  $(pkg-config --cflags --libs simpleini)
"${cxx[@]}" -DSIMPLEINI_WIDE bench/peers/simpleini_peer.cpp -o "$peers/simpleini_utf16_peer" \
  $(pkg-config --cflags --libs simpleini)
echo "built in $peers"

large=$data/lang-large
q() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
# name, command: the order of the table.
# inic on one, two and four cores (its parse uses as many threads as the cores it may run on).
one=(taskset -c 0)
two=(taskset -c 0-1)
four=(taskset -c 0-3)
# name, command: the order of the table.
names=(
  "inic, UTF-16LE, 1 thread"
  "inic, UTF-16LE, 2 threads"
  "inic, UTF-16LE, 4 threads"
  "inic, UTF-8, 1 thread"
  "inic, UTF-8, 4 threads"
  "inic, ASCII, 4 threads"
  "inih"
  "SimpleIni"
  "SimpleIni, UTF-16"
  "Python configparser"
  "msgfmt"
  "cp"
  "cat"
)
commands=(
  "${one[*]} $(q "$inic") $(q "$large.utf16le.ini") $(q "$out/large-utf16le-1.bin")"
  "${two[*]} $(q "$inic") $(q "$large.utf16le.ini") $(q "$out/large-utf16le-2.bin")"
  "${four[*]} $(q "$inic") $(q "$large.utf16le.ini") $(q "$out/large-utf16le.bin")"
  "${one[*]} $(q "$inic") $(q "$large.utf8.ini") $(q "$out/large-utf8-1.bin")"
  "${four[*]} $(q "$inic") $(q "$large.utf8.ini") $(q "$out/large-utf8.bin")"
  "${four[*]} $(q "$inic") $(q "$large.ascii.ini") $(q "$out/large-ascii.bin")"
  "$(q "$peers/inih_peer") $(q "$large.utf8.ini") $(q "$out/large-inih.ini")"
  "$(q "$peers/simpleini_peer") $(q "$large.utf8.ini")"
  "$(q "$peers/simpleini_utf16_peer") $(q "$large.utf8.ini")"
  "python3 $(q "$root/bench/peers/configparser_peer.py") $(q "$large.utf8.ini")"
  "msgfmt -o $(q "$out/large.mo") $(q "$large.po")"
  "cp $(q "$large.utf16le.ini") $(q "$out/large-copy.ini")"
  "cat $(q "$large.utf16le.ini")"
)

step "peak memory (/usr/bin/time -v, one run each; also warms the page cache)"
: >"$results/memory.tsv"
for i in "${!names[@]}"; do
  log=$results/time-$i.txt
  eval "/usr/bin/time -v -o $(q "$log") ${commands[$i]}" >"$results/stdout-$i.txt"
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  printf '%s\t%s\n' "${names[$i]}" "$rss" >>"$results/memory.tsv"
  printf '%-22s %8s KB   %s\n' "${names[$i]}" "$rss" \
    "$(head -c 200 "$results/stdout-$i.txt" | tr '\n\t' '  ')"
done
# The same content compiled from UTF-16LE and from UTF-8 must give the same file.
for bin in large-utf8.bin large-utf16le-1.bin large-utf16le-2.bin large-utf8-1.bin; do
  cmp "$out/large-utf16le.bin" "$out/$bin" || { echo "the compiles of $bin differ" >&2; exit 1; }
done

step "times (hyperfine, $RUNS runs each)"
load=$(cut -d' ' -f1-3 /proc/loadavg)
hf_args=()
for i in "${!names[@]}"; do hf_args+=(-n "${names[$i]}" "${commands[$i]}"); done
hyperfine -N --runs "$RUNS" --export-json "$results/hyperfine.json" "${hf_args[@]}"

step "50 KB file: process time of the compile ($SMALL_RUNS runs each)"
small=$data/lang-small
hyperfine -N --warmup 20 --runs "$SMALL_RUNS" --export-json "$results/small.json" \
  -n "inic, UTF-16LE" "$(q "$inic") $(q "$small.utf16le.ini") $(q "$out/small-utf16le.bin")" \
  -n "inic, UTF-8" "$(q "$inic") $(q "$small.utf8.ini") $(q "$out/small-utf8.bin")" \
  -n "inic, ASCII" "$(q "$inic") $(q "$small.ascii.ini") $(q "$out/small-ascii.bin")" \
  -n "cp" "cp $(q "$small.utf16le.ini") $(q "$out/small-copy.ini")"

step "library: LoadBinary against Open of the UTF-16LE text"
"$micro" --benchmark_filter='^(Open/large/utf16le|LoadBinary/large)$' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$results/micro.json" --benchmark_out_format=json

step "inic::strings: format and plural, an application's start with one plural message"
SKIP_BUILD=1 BUILD_DIR=$BUILD_DIR RESULTS=$results ROUNDS=${STRINGS_ROUNDS:-200} bench/strings_run.sh

step "results"
machine="$(nproc) × $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)"
machine+=", $(awk '/MemTotal/ {printf "%.0f GB RAM", $2 / 1048576}' /proc/meminfo)"
machine+=", $(uname -sr), $(g++ --version | head -1); load average $load when timing began"
machine+=" (the machine is shared: other builds and tests may have run at the same time)"
revision=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
git diff --quiet HEAD 2>/dev/null || revision+=" with local changes"
python3 bench/report.py --results "$results" --manifest "$large.json" \
  --small-manifest "$small.json" --machine "$machine" --revision "$revision" \
  --runs "$RUNS" --small-runs "$SMALL_RUNS" \
  ${NO_README:+--no-readme} --readme bench/README.md
