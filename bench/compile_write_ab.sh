#!/usr/bin/env bash
# Compares two inic executables on the 100 MB UTF-16LE compile, in interleaved rounds on the same
# pinned cores: on all of them and on one, the output on tmpfs and on the disk, beside cp to tmpfs
# and a durable copy (dd bs=4M conv=fsync) to the disk. Prints bench/interleave.py's medians and
# the ratios the targets name.
#
# Usage: bench/compile_write_ab.sh BASE_INIC NEW_INIC
# Environment: ROUNDS (default 11), CORES (taskset list, default 0-7), ONE (one core, default the
# first of CORES), TMPFS (a tmpfs directory, default /dev/shm), DISK (a directory on the disk,
# default bench/data/out).
set -euo pipefail
cd "$(dirname "$0")/.."
base=$(realpath "$1")
new=$(realpath "$2")
ROUNDS=${ROUNDS:-11}
CORES=${CORES:-0-7}
ONE=${ONE:-${CORES%%[-,]*}}
data=$PWD/bench/data
input=$data/lang-large.utf16le.ini
[[ -f $input ]] || python3 bench/generate_language_file.py --seed 7 --sizes large >/dev/null
tmpfs=$(mktemp -d "${TMPFS:-/dev/shm}/inic-ab.XXXXXX")
disk=${DISK:-$data/out}
mkdir -p "$disk"
trap 'rm -rf "$tmpfs"' EXIT

json=$tmpfs/result.json
pin="taskset -c $CORES"
python3 bench/interleave.py "$ROUNDS" --json "$json" \
  "base=$pin $base $input $tmpfs/base.bin" \
  "new=$pin $new $input $tmpfs/new.bin" \
  "base-1=taskset -c $ONE $base $input $tmpfs/base1.bin" \
  "new-1=taskset -c $ONE $new $input $tmpfs/new1.bin" \
  "cp=$pin cp $input $tmpfs/cp.bin" \
  "base-disk=$pin $base $input $disk/base.bin" \
  "new-disk=$pin $new $input $disk/new.bin" \
  "dd=$pin dd if=$input of=$disk/dd.bin bs=4M conv=fsync status=none"
cmp "$tmpfs/base.bin" "$tmpfs/new.bin"
cmp "$tmpfs/new.bin" "$disk/new.bin"

python3 - "$json" "$input" <<'PY'
import json, os, sys
rows = json.load(open(sys.argv[1]))["rows"]
input_kb = os.path.getsize(sys.argv[2]) / 1024
for name in ("base", "new"):
    r = lambda key, suffix="": rows[name + suffix][key]
    print(f"{name}: CPU {r('cpu_median') / r('cpu_median', '-1'):.2f} x one core; "
          f"tmpfs wall {r('wall_median') / rows['cp']['wall_median']:.2f} x cp; "
          f"disk wall {r('wall_median', '-disk') / rows['dd']['wall_median']:.2f} x dd; "
          f"peak {r('peak_kb_median') / input_kb:.2f} x the input")
PY
