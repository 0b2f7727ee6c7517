#!/usr/bin/env bash
# inic-check --reference against the compile, before and after: a translation and its source of
# 100 MB of UTF-16 text each (generate_update_pair.py --size large, UTF-8 with a mark on disk) and
# of 47,636 keys (--size medium); and, for the -q target of the check with a finding on every
# line, 20 million duplicate keys against the one-core compile. Every command runs pinned to the
# same cores (CPUS, default 0-7; the one-core rows on the first of them), in interleaved rounds;
# the medians of wall time, process time (user + sys) and peak memory are printed as the rows of
# the table in bench/README.md.
#
# Environment: RUNS (rounds, default 7), BUILD_DIR (default build/bench-release), BEFORE (an
# inic-check of another revision to measure beside this one's, as main's for a before and after),
# CPUS (default 0-7), SEED (generator seed, default 7).
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-7}
BUILD_DIR=${BUILD_DIR:-build/bench-release}
CPUS=${CPUS:-0-7}
SEED=${SEED:-7}
export LC_ALL=C.UTF-8

cmake --preset release -B "$BUILD_DIR" -DINIC_WARNINGS_AS_ERRORS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target inic inic-check -j 5 >/dev/null
inic=$PWD/$BUILD_DIR/driver/inic
check=$PWD/$BUILD_DIR/driver/inic-check
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in large medium; do
  python3 bench/generate_update_pair.py --seed "$SEED" --size "$size" --out "$work" >/dev/null
done
python3 -c "open('$work/dupkeys.ini', 'wb').write(b'[s]\n' + b'k=v\n' * 20_000_000)"
one=${CPUS%%[-,]*}

# Appends "WALL CPU KB" of one run of the command, pinned to cores $2, to file $1; output is
# thrown away.
run() {
  local file=$1 cores=$2
  shift 2
  /usr/bin/time -f '%e %U %S %M' -a -o "$file" taskset -c "$cores" "$@" >/dev/null 2>&1 || true
}
# The same for N runs in one process tree, for commands too short for time's 10 ms steps: the
# figures are per run.
runs() {
  local file=$1 cores=$2 n=$3
  shift 3
  local line
  line=$( { /usr/bin/time -f '%e %U %S %M' taskset -c "$cores" bash -c \
    'for ((i = 0; i < '"$n"'; ++i)); do "$@" >/dev/null 2>&1 || true; done' _ "$@"; } 2>&1 |
    tail -1)
  python3 -c "w, u, s, m = '$line'.split(); print(float(w) / $n, float(u) / $n, float(s) / $n, m)" \
    >>"$file"
}
row() {
  python3 - "$@" <<'PY'
import statistics, sys
label, base = sys.argv[1], sys.argv[2]
def medians(path):
    rows = [list(map(float, l.split())) for l in open(path) if l.strip()]
    return (statistics.median(r[0] for r in rows), statistics.median(r[1] + r[2] for r in rows),
            statistics.median(r[3] for r in rows) / 1024)
bw, bc, bm = medians(base)
for path, name in zip(sys.argv[3::2], sys.argv[4::2]):
    w, c, m = medians(path)
    print(f"| {label} | {name} | {w * 1000:.0f} ms | {w / bw:.2f} | {c * 1000:.0f} ms | "
          f"{c / bc:.2f} | {m:.0f} MB | {m / bm:.2f} |")
PY
}

checks=("$check")
names=(now)
if [[ -n ${BEFORE:-} ]]; then
  checks=("$BEFORE" "$check")
  names=(before now)
fi
echo "| Input | command | wall | × compile | CPU | × compile | peak | × compile |"
echo "|---|---|---:|---:|---:|---:|---:|---:|"
large=(--reference "$work/update-large.en.ini" "$work/update-large.de.ini")
medium=(--reference "$work/update-medium.en.ini" "$work/update-medium.de.ini")
rm -f "$work"/*.txt
for ((r = 0; r < RUNS; ++r)); do
  run "$work/c.txt" "$CPUS" "$inic" "$work/update-large.de.ini" "$work/o.bin"
  runs "$work/cm.txt" "$CPUS" 20 "$inic" "$work/update-medium.de.ini" "$work/o.bin"
  run "$work/c1.txt" "$one" "$inic" "$work/dupkeys.ini" "$work/o.bin"
  for i in "${!checks[@]}"; do
    run "$work/k$i.txt" "$CPUS" "${checks[$i]}" "${large[@]}"
    run "$work/q$i.txt" "$CPUS" "${checks[$i]}" -q "${large[@]}"
    runs "$work/m$i.txt" "$CPUS" 20 "${checks[$i]}" "${medium[@]}"
    run "$work/d$i.txt" "$one" "${checks[$i]}" -q "$work/dupkeys.ini"
  done
done
row "100 MB pair" "$work/c.txt" "$work/c.txt" "inic (compile of the translation)"
for i in "${!checks[@]}"; do
  row "100 MB pair" "$work/c.txt" "$work/k$i.txt" "inic-check --reference, ${names[$i]}" \
    "$work/q$i.txt" "inic-check -q --reference, ${names[$i]}"
done
row "47,636 keys" "$work/cm.txt" "$work/cm.txt" "inic (compile of the translation)"
for i in "${!checks[@]}"; do
  row "47,636 keys" "$work/cm.txt" "$work/m$i.txt" "inic-check --reference, ${names[$i]}"
done
row "20M duplicate keys, 1 core" "$work/c1.txt" "$work/c1.txt" "inic (compile)"
for i in "${!checks[@]}"; do
  row "20M duplicate keys, 1 core" "$work/c1.txt" "$work/d$i.txt" "inic-check -q, ${names[$i]}"
done
