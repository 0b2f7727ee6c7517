#!/usr/bin/env bash
# Runs inic under every address-space limit from 4 MB to 768 MB in 4 MB steps (prlimit --as),
# over a file of a million sections and a 27 MB file, in the C locale and in a locale loaded from
# LOCPATH. Each run must end with status 0 (compiled) or 1 (one line on standard error); any
# other status (134 is an abort) is a fault. Prints a summary per file and locale and exits 1 on
# any fault.
#   tests/tools/memory_limit_sweep.sh [INIC] [STEP_MB] [FROM_MB]
# FROM_MB defaults to 4; an inic linked with mimalloc needs about 40 MB of address space to start.
set -euo pipefail
inic=$(realpath "${1:-build/release/driver/inic}")
step=${2:-4}
from=${3:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

seq 0 999999 | awk '{printf "[%s]\nk=v\n", $1}' > sections.ini
# About 27 MB of UTF-8 with a mark: 93,000 sections of 10 keys, a third of the values non-ASCII.
{
  printf '\xEF\xBB\xBF'
  seq 0 92999 | awk '{
    printf "[Section.%d]\r\n", $1
    for (k = 0; k < 10; ++k) {
      v = (k % 3 == 0) ? "caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87" : "value"
      printf "Key.%d.%d=%s %d\r\n", $1, k, v, $1 * k
    }
  }'
} > text27.ini

mkdir -p locale
localedef -i en_US -f UTF-8 locale/en_US.UTF-8 2>/dev/null || [ -d locale/en_US.UTF-8 ] || { echo "localedef failed" >&2; exit 1; }

faults=0
for input in sections.ini text27.ini; do
  for locale in C locpath; do
    if [ "$locale" = locpath ]; then env=(env LOCPATH="$work/locale" LC_ALL=en_US.UTF-8); else env=(env LC_ALL=C); fi
    declare -A counts=()
    first_ok=""
    for ((mb = from; mb <= 768; mb += step)); do
      rm -f out.bin
      set +e
      "${env[@]}" prlimit --as=$((mb << 20)) "$inic" "$input" out.bin > out.txt 2> err.txt
      status=$?
      set -e
      counts[$status]=$((${counts[$status]:-0} + 1))
      if [ "$status" = 0 ] && [ -z "$first_ok" ]; then first_ok=$mb; fi
      lines=$(wc -l < err.txt)
      if { [ "$status" != 0 ] && [ "$status" != 1 ]; } || { [ "$status" = 1 ] && [ "$lines" != 1 ]; }; then
        faults=$((faults + 1))
        echo "FAULT $input $locale ${mb} MB: status $status: $(head -c 200 err.txt)"
      fi
    done
    summary=""
    for s in "${!counts[@]}"; do summary+=" status $s: ${counts[$s]} runs;"; done
    echo "$input ($(du -m "$input" | cut -f1) MB) $locale:$summary first compiled at ${first_ok:-none} MB"
    unset counts
  done
done
exit $((faults != 0))
