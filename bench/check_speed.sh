#!/usr/bin/env bash
# Times inic-check on the generated 100 MB language file in its three encodings against inic's
# compile of the same file, and prints the rows of the table in bench/README.md.
#
# Environment: RUNS (hyperfine runs per command, default 5), BUILD_DIR (default
# build/bench-release), SEED (data generator seed, default 7).
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
BUILD_DIR=${BUILD_DIR:-build/bench-release}
SEED=${SEED:-7}
data=$PWD/bench/data
export LC_ALL=C.UTF-8

cmake --preset release -B "$BUILD_DIR" -DINIC_WARNINGS_AS_ERRORS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target inic inic-check -j "$(nproc)" >/dev/null
python3 bench/generate_language_file.py --seed "$SEED" --sizes large >/dev/null
inic=$PWD/$BUILD_DIR/driver/inic
check=$PWD/$BUILD_DIR/driver/inic-check
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "| Input | inic (compile) | inic-check | ratio |"
echo "|---|---:|---:|---:|"
for encoding in utf16le utf8 ascii; do
  file=$data/lang-large.$encoding.ini
  hyperfine -N -w 1 -r "$RUNS" --export-json "$out/$encoding.json" \
    "$inic $file $out/o.bin" "$check $file" >/dev/null
  python3 - "$out/$encoding.json" "$encoding" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
compile_s, check_s = (r["median"] for r in results)
print(f"| 100 MB file, {sys.argv[2]} | {compile_s * 1000:.0f} ms | {check_s * 1000:.0f} ms "
      f"| {check_s / compile_s:.2f} |")
PY
done
