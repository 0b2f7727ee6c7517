#!/usr/bin/env bash
# An application's start on the 47,636-key file (open mapped, one lookup, exit, as a process),
# two release builds side by side: the view and a three-member catalog (de_AT -> de -> en) of
# each, next to the empty program linked as they are and ICU's resource-bundle client with the
# same strings. Interleaved rounds, one run of each per round, all pinned to one core; prints the
# medians and the means of process time (the kernel counts it in ticks), then the targets' ratios.
#
# Usage: bench/view_start_ab.sh BASE_BUILD_DIR NEW_BUILD_DIR
# Both builds: the release preset with INIC_BUILD_BENCH=ON, targets inic, inic_view_client,
# inic_catalog_client and (NEW only) inic_empty_client.
# Environment: ROUNDS (default 400), CPU (the core to pin to, default 3).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/process_clients.sh
base=$(realpath "$1")
new=$(realpath "$2")
ROUNDS=${ROUNDS:-400}
CPU=${CPU:-3}
data=$PWD/bench/data
out=$data/out
mkdir -p "$out"
[[ -f $data/lang-medium.json ]] || python3 bench/generate_language_file.py --sizes medium
"$new/driver/inic" "$data/lang-medium.utf16le.ini" "$out/lang-medium.bin" >/dev/null
chain=$out/catalog
mkdir -p "$chain"
for locale in de_AT de en; do cp "$out/lang-medium.bin" "$chain/strings_$locale.bin"; done
pattern="$chain/strings_{locale}.bin"

icu=$new/icu
mkdir -p "$icu"
python3 bench/view_clients/icu_bundle.py "$out/lang-medium.bin" "$icu/lang.txt" lang
genrb -q -d "$icu" "$icu/lang.txt"
g++ -std=c++20 -O2 bench/view_clients/icu_client.cpp -o "$icu/icu_client" \
  $(pkg-config --cflags --libs icu-uc)

read -r section key < <(middle_key "$out/lang-medium.bin")
echo "looking up [$section] $key, $ROUNDS rounds on core $CPU"
taskset -c "$CPU" python3 bench/interleave.py "$ROUNDS" --warmup 20 --json "$new/start_ab.json" \
  "empty=$new/bench/inic_empty_client $section $key" \
  "icu=$icu/icu_client $icu lang $section $key" \
  "base-view=$base/bench/inic_view_client $out/lang-medium.bin $section $key map" \
  "new-view=$new/bench/inic_view_client $out/lang-medium.bin $section $key map" \
  "base-catalog=$base/bench/inic_catalog_client $pattern $section $key map de_AT de en" \
  "new-catalog=$new/bench/inic_catalog_client $pattern $section $key map de_AT de en"

python3 - "$new/start_ab.json" <<'PY'
import json, sys
rows = json.load(open(sys.argv[1]))["rows"]
cpu = {name: row["cpu_mean"] * 1e3 for name, row in rows.items()}
for build in ("base", "new"):
    view, catalog = cpu[build + "-view"], cpu[build + "-catalog"]
    print("%s: view %.2f ms above the empty program, %.2fx ICU's client; catalog %.2fx the view"
          % (build, view - cpu["empty"], view / cpu["icu"], catalog / view))
PY
