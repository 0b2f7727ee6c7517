#!/usr/bin/env bash
# Measures inic::strings against its targets, each ratio within one run:
# - format_to with two arguments against snprintf of the same format and arguments plus one raw
#   lookup, and plural_to against format_to (inic_strings_bench, medians of repetitions);
# - an application's start on the 47,636-key file through a chain of three members (de_AT, de,
#   en; copies of the file with one plural message added), mapped, printing one plural message,
#   against the same start with one raw lookup, next to ICU's resource bundles (de_AT, de, root)
#   with one string and with one MessageFormat plural message. Interleaved rounds, medians.
# Prints the results; bench/README.md's section on messages holds a run of it, and run.sh
# reports its targets.
#
# Environment: BUILD_DIR (default build/view-bench), ROUNDS (interleaved process rounds, default
# 200), REPETITIONS (of each microbenchmark, default 15), RESULTS (where the JSON goes, default
# BUILD_DIR/strings), SKIP_BUILD=1 (BUILD_DIR is built already, as run.sh does).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/process_clients.sh
root=$PWD
BUILD_DIR=${BUILD_DIR:-build/view-bench}
ROUNDS=${ROUNDS:-200}
REPETITIONS=${REPETITIONS:-15}
results=${RESULTS:-$root/$BUILD_DIR/strings}
data=$root/bench/data
out=$data/out
mkdir -p "$out" "$results"

if [[ -z ${SKIP_BUILD:-} ]]; then
  bash .ci/install-packages.sh cmake ninja-build g++ pkg-config libbenchmark-dev libfmt-dev \
    libicu-dev icu-devtools time python3
  cmake --preset release -B "$BUILD_DIR" -DINIC_BUILD_BENCH=ON -DINIC_WARNINGS_AS_ERRORS=OFF \
    >/dev/null
  cmake --build "$BUILD_DIR" --target inic inic_catalog_client inic_strings_bench \
    inic_plural_client inic_icu_strings_client -j 4
fi
bench_bin=$root/$BUILD_DIR/bench
[[ -f $data/lang-medium.json ]] || python3 bench/generate_language_file.py --sizes medium

echo "== format and plural against snprintf (median of $REPETITIONS repetitions)"
"$bench_bin/inic_strings_bench" --benchmark_repetitions="$REPETITIONS" \
  --benchmark_report_aggregates_only=true --benchmark_display_aggregates_only=true \
  --benchmark_out="$results/strings_micro.json" --benchmark_out_format=json 2>&1 |
  grep -E 'median|^Benchmark|---'

echo "== an application's start on the 47,636-key file, one plural message"
# The generated file with one plural message at its end, in the file's UTF-16LE and CR LF.
plural_ini=$out/lang-medium-plural.utf16le.ini
python3 - "$data/lang-medium.utf16le.ini" "$plural_ini" <<'PY'
import sys
text = open(sys.argv[1], "rb").read()
text += ("[Bench.Plural]\r\n"
         "Files[one] = Ordner „%s“ enthält %d Datei\r\n"
         "Files[other] = Ordner „%s“ enthält %d Dateien\r\n").encode("utf-16-le")
open(sys.argv[2], "wb").write(text)
PY
"$root/$BUILD_DIR/driver/inic" "$plural_ini" "$out/lang-medium-plural.bin" >/dev/null
chain=$out/strings-chain
mkdir -p "$chain"
for locale in de_AT de en; do cp "$out/lang-medium-plural.bin" "$chain/strings_$locale.bin"; done
pattern="$chain/strings_{locale}.bin"

# ICU: the same strings as de_AT, de and root bundles, the plural message as MessageFormat has it.
icu=$out/strings-icu
mkdir -p "$icu"
message='{1, plural, one{Ordner „{0}“ enthält # Datei} other{Ordner „{0}“ enthält # Dateien}}'
for locale in de_AT de root; do
  python3 bench/view_clients/icu_bundle.py "$out/lang-medium-plural.bin" "$icu/$locale.txt" \
    "$locale" --fallback --message Bench.Plural Files "$message"
done
genrb -q -d "$icu" "$icu/de_AT.txt" "$icu/de.txt" "$icu/root.txt"

# A key from the middle of the file for the raw lookups.
read -r section key < <(middle_key "$out/lang-medium-plural.bin")
echo "raw lookup: [$section] $key; plural: [Bench.Plural] Files, n = 5"
"$bench_bin/inic_plural_client" plural "$pattern" Bench.Plural Files 5 map de_AT de en
"$bench_bin/inic_icu_strings_client" "$icu/" de_AT Bench.Plural Files 5
names=(
  "catalog, raw lookup"
  "catalog, plural"
  "catalog with inic::strings, raw lookup"
  "ICU, one string"
  "ICU, MessageFormat plural"
)
commands=(
  "$bench_bin/inic_catalog_client $pattern $section $key map de_AT de en"
  "$bench_bin/inic_plural_client plural $pattern Bench.Plural Files 5 map de_AT de en"
  "$bench_bin/inic_plural_client raw $pattern $section $key 0 map de_AT de en"
  "$bench_bin/inic_icu_strings_client $icu/ de_AT $section $key"
  "$bench_bin/inic_icu_strings_client $icu/ de_AT Bench.Plural Files 5"
)
args=()
for i in "${!names[@]}"; do args+=("${names[$i]}=${commands[$i]}"); done
python3 bench/interleave.py "$ROUNDS" --warmup 20 --json "$results/strings_start.json" "${args[@]}"
# Peak resident set of one run each, without the runner's own copy.
: >"$results/strings_peak.tsv"
for i in "${!names[@]}"; do
  rss=$( { /usr/bin/time -f '%M' ${commands[$i]} >/dev/null; } 2>&1 | tail -1)
  printf '%s\t%s\n' "${names[$i]}" "$rss" >>"$results/strings_peak.tsv"
done

echo "== targets"
python3 bench/strings_report.py "$results"
