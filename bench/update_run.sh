#!/usr/bin/env bash
# Times inic-update on the 47,636-key pair that generate_update_pair.py writes (every value
# changed, 1 % of the keys missing, 10 % untranslated) against the compile of the translation
# and against msgmerge --no-fuzzy-matching on PO files of the same strings, in one hyperfine run,
# and prints the rows of the table in bench/README.md.
#
# Environment: RUNS (hyperfine runs per command, default 30), BUILD_DIR (default
# build/bench-release), SEED (data generator seed, default 7), SIZE (generator size, default
# medium: the 47,636 keys).
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-30}
BUILD_DIR=${BUILD_DIR:-build/bench-release}
SEED=${SEED:-7}
SIZE=${SIZE:-medium}
data=$PWD/bench/data
export LC_ALL=C.UTF-8

bash .ci/install-packages.sh cmake ninja-build g++ hyperfine gettext python3 >/dev/null
cmake --preset release -B "$BUILD_DIR" -DINIC_WARNINGS_AS_ERRORS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target inic inic-update -j "$(nproc)" >/dev/null
python3 bench/generate_update_pair.py --seed "$SEED" --size "$SIZE"
inic=$PWD/$BUILD_DIR/driver/inic
update=$PWD/$BUILD_DIR/driver/inic-update
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pair=$data/update-$SIZE
# An up-to-date translation, which a run reads and leaves as it is.
"$update" "$pair.en.ini" "$pair.de.ini" -o "$work/current.ini"

hyperfine -N --warmup 3 --runs "$RUNS" --export-json "$work/times.json" \
  -n "inic (compile of the translation)" "$inic $pair.de.ini $work/de.bin" \
  -n "inic-update" "$update $pair.en.ini $pair.de.ini -o $work/out.ini" \
  -n "inic-update --previous-reference" \
  "$update --previous-reference $pair.old.ini $pair.en.ini $pair.de.ini -o $work/marked.ini" \
  -n "inic-update, already up to date" "$update $pair.en.ini $work/current.ini" \
  -n "msgmerge --no-fuzzy-matching" \
  "msgmerge --no-fuzzy-matching -q -o $work/out.po $pair.de.po $pair.en.pot" >/dev/null

python3 - "$work/times.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
compile_ms = results[0]["median"] * 1000
msgmerge_ms = results[-1]["median"] * 1000
print("| Command | Wall, median (ms) | User + sys, mean (ms) | × compile | × msgmerge |")
print("|---|---:|---:|---:|---:|")
for r in results:
    wall = r["median"] * 1000
    cpu = (r["user"] + r["system"]) * 1000
    print(f"| {r['command']} | {wall:.1f} | {cpu:.1f} | {wall / compile_ms:.2f} | "
          f"{wall / msgmerge_ms:.2f} |")
PY
