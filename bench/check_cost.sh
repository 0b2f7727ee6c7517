#!/usr/bin/env bash
# The process time (user + sys) and peak memory of inic-check against a one-core compile of the
# same file (taskset -c 0 inic FILE OUT.bin), on the 100 MB language file and on the inputs whose
# findings once made the check quadratic or kept every finding in memory; then the same inputs at
# twice the size, for the growth of the check's time; then the inputs with a finding on every
# line or every unit, checked with -q, printed to /dev/null and printed to a file. Prints the
# rows of the tables in bench/README.md.
#
# Environment: RUNS (runs per command, interleaved; the median is kept; default 5), BUILD_DIR
# (default build/bench-release), SEED (data generator seed, default 7), CPU (the core the check
# and the compile run on, default 0), CHECK (an inic-check to measure instead of the build's, as
# an earlier revision's for a before and after).
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
BUILD_DIR=${BUILD_DIR:-build/bench-release}
SEED=${SEED:-7}
CPU=${CPU:-0}
data=$PWD/bench/data
export LC_ALL=C.UTF-8

cmake --preset release -B "$BUILD_DIR" -DINIC_WARNINGS_AS_ERRORS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target inic inic-check -j "$(nproc)" >/dev/null
python3 bench/generate_language_file.py --seed "$SEED" --sizes large >/dev/null
inic=$PWD/$BUILD_DIR/driver/inic
check=${CHECK:-$PWD/$BUILD_DIR/driver/inic-check}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One line of N '[a]' headers (each a duplicate section with its note); N keys 'k=v' separated
# by NUL in UTF-16LE (each a duplicate key with its note); N lines of '[a]'.
python3 - "$work" <<'PY'
import sys
out = sys.argv[1]
for scale, n in (("1x", 100_000), ("2x", 200_000)):
    open(f"{out}/line-{scale}.ini", "w").write("[a]" * n + "\n")
    open(f"{out}/nul-{scale}.ini", "wb").write(
        b"\xff\xfe" + ("[a]\n" + "k=v\0" * n).encode("utf-16-le"))
for scale, n in (("1x", 5_000_000), ("2x", 10_000_000)):
    open(f"{out}/lines-{scale}.ini", "w").write("[a]\n" * n)
# 20 million lines 'k=v' in one section: a duplicate key and its note each (80 MB). One value of
# 50 MB of 0xFF after a UTF-8 mark: an invalid byte, so a finding, at every unit.
open(f"{out}/dupkeys.ini", "wb").write(b"[s]\n" + b"k=v\n" * 20_000_000)
open(f"{out}/invalid.ini", "wb").write(b"\xef\xbb\xbf[s]\nk=" + b"\xff" * 50_000_000 + b"\n")
PY

# Writes "USER SYS KB" of each of RUNS runs of the command to a file, its output thrown away or,
# with OUT set, written to that file, whose size is kept in printed before it is removed.
measure() {
  local file=$1 r
  shift
  : >"$file"
  for ((r = 0; r < RUNS; ++r)); do
    /usr/bin/time -f '%U %S %M' -a -o "$file" taskset -c "$CPU" "$@" >"${OUT:-/dev/null}" 2>&1 ||
      true
    if [[ -n ${OUT:-} ]]; then
      printed=$(stat -c %s "$OUT")
      rm -f "$OUT"
    fi
  done
}
median() {
  python3 - "$1" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip() and l.split()[0][0].isdigit()]
print(f"{statistics.median(float(u) + float(s) for u, s, _ in rows):.3f} "
      f"{statistics.median(int(m) for _, _, m in rows)}")
PY
}

# The check and the compile of one input, each median over interleaved runs.
compare() {
  local input=$1 label=$2 r
  shift 2
  : >"$work/c.txt"
  : >"$work/k.txt"
  for ((r = 0; r < RUNS; ++r)); do
    RUNS=1 measure "$work/c1.txt" "$inic" "$input" "$work/out.bin"
    RUNS=1 measure "$work/k1.txt" "$check" "$@" "$input"
    cat "$work/c1.txt" >>"$work/c.txt"
    cat "$work/k1.txt" >>"$work/k.txt"
  done
  read -r ct cm < <(median "$work/c.txt")
  read -r kt km < <(median "$work/k.txt")
  python3 -c "
ct, kt, cm, km = $ct, $kt, $cm, $km
print(f'| $label | {ct * 1000:.0f} ms | {kt * 1000:.0f} ms | {kt / max(ct, 0.001):.2f} '
      f'| {cm / 1024:.0f} MB | {km / 1024:.0f} MB | {km / cm:.2f} |')"
}

echo "| Input | compile (1 core) | inic-check | time ratio | compile peak | check peak | memory ratio |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for encoding in utf16le utf8 ascii; do
  compare "$data/lang-large.$encoding.ini" "100 MB file, $encoding"
done
compare "$work/line-1x.ini" "one line of 100,000 \`[a]\`"
compare "$work/line-1x.ini" "one line of 100,000 \`[a]\`, -q" -q
compare "$work/nul-1x.ini" "100,000 NUL-separated keys"
compare "$work/lines-1x.ini" "20 MB of \`[a]\` lines"
compare "$work/lines-1x.ini" "20 MB of \`[a]\` lines, -q" -q

echo
echo "| Input | inic-check at 1× | at 2× | growth |"
echo "|---|---:|---:|---:|"
for input in line nul lines; do
  for option in "" -q; do
    measure "$work/a.txt" "$check" $option "$work/$input-1x.ini"
    measure "$work/b.txt" "$check" $option "$work/$input-2x.ini"
    read -r at _ < <(median "$work/a.txt")
    read -r bt _ < <(median "$work/b.txt")
    python3 -c "print(f'| $input ${option:-(printed)} | {$at * 1000:.0f} ms | {$bt * 1000:.0f} ms | {$bt / max($at, 0.001):.2f} |')"
  done
done

# A finding on every line or unit: the check with -q, printed to /dev/null and printed to a file
# in the work directory, against the compile; interleaved runs, medians. Run in the work
# directory, so that each line names the file as a user types it (dupkeys.ini).
echo
echo "| Input | compile (1 core) | -q | ratio | to /dev/null | ratio | to a file | ratio | output | its write alone | compile peak | check peak |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
cd "$work"
for input in dupkeys invalid; do
  for kind in c q n f; do : >"$kind.txt"; done
  for ((r = 0; r < RUNS; ++r)); do
    RUNS=1 measure 1.txt "$inic" "$input.ini" out.bin
    cat 1.txt >>c.txt
    RUNS=1 measure 1.txt "$check" -q "$input.ini"
    cat 1.txt >>q.txt
    RUNS=1 measure 1.txt "$check" "$input.ini"
    cat 1.txt >>n.txt
    RUNS=1 OUT=findings.txt measure 1.txt "$check" "$input.ini"
    cat 1.txt >>f.txt
  done
  # What the kernel takes to write as many bytes to a file, from dd's 64 KB blocks.
  RUNS=1 measure w.txt dd if=/dev/zero of=written.bin bs=64K count=$((printed / 65536))
  rm -f written.bin
  read -r wt _ < <(median w.txt)
  read -r ct cm < <(median c.txt)
  read -r qt _ < <(median q.txt)
  read -r nt km < <(median n.txt)
  read -r ft _ < <(median f.txt)
  if [[ $input == dupkeys ]]; then label="20M duplicate keys (80 MB)"; else label="50 MB of invalid UTF-8"; fi
  python3 -c "
ct, qt, nt, ft, wt, cm, km, out = $ct, $qt, $nt, $ft, $wt, $cm, $km, $printed
r = lambda t: f'{t / max(ct, 0.001):.2f}'
print(f'| $label | {ct * 1000:.0f} ms | {qt * 1000:.0f} ms | {r(qt)} | {nt * 1000:.0f} ms | {r(nt)} '
      f'| {ft * 1000:.0f} ms | {r(ft)} | {out / 1e9:.2f} GB | {wt * 1000:.0f} ms | {cm / 1024:.0f} MB '
      f'| {km / 1024:.0f} MB |')"
done
