#!/usr/bin/env bash
# The CPU of a build of 30 languages by inic_compile_strings with CHECK against the same build
# without it: each language is one run of the build step (cmake -P inicCompileStringsStep.cmake,
# as the build rule runs it) on a translation of 47,636 keys (generate_update_pair.py --size
# medium) with its source as REFERENCE. The 30 steps of each kind run one after the other, pinned
# to the same cores (CPUS, default 0-7), in interleaved rounds; the medians of their process time
# (user + sys, the steps' cmake included) are printed as the rows of the table in bench/README.md.
#
# Environment: RUNS (rounds, default 5), BUILD_DIR (default build/bench-release), BEFORE (another
# revision, as main for a before and after: its inic-check and its build step, built from its
# tree in a scratch directory), CPUS, SEED.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
BUILD_DIR=${BUILD_DIR:-build/bench-release}
CPUS=${CPUS:-0-7}
SEED=${SEED:-7}
export LC_ALL=C.UTF-8

cmake --preset release -B "$BUILD_DIR" -DINIC_WARNINGS_AS_ERRORS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target inic inic-check -j 5 >/dev/null
inic=$PWD/$BUILD_DIR/driver/inic
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/generate_update_pair.py --seed "$SEED" --size medium --out "$work" >/dev/null
for ((l = 0; l < 30; ++l)); do cp "$work/update-medium.de.ini" "$work/lang$l.ini"; done

# The 30 steps of the step file given, compiling only or checking with the checker given; prints
# "USER SYS".
build() {
  local step=$1 checker=$2
  local options=()
  if [[ -n $checker ]]; then
    # As inic_compile_strings passes them, less the warnings that the generated translation
    # has (its empty, missing and reshuffled values), so that every step goes on to compile.
    options=("-DINIC_CHECKER=$checker" "-DINIC_CHECKER_EMULATOR="
      "-DINIC_CHECK_OPTIONS=-Werror|-Wno-error=missing-key|-Wno-error=missing-section|-Wno-empty-value|-Wno-missing-key|-Wno-placeholders|-Wno-newlines|-Wno-accelerator"
      "-DINIC_REFERENCE=$work/update-medium.en.ini")
  fi
  /usr/bin/time -f '%U %S' taskset -c "$CPUS" bash -c '
    for ((l = 0; l < 30; ++l)); do
      cmake "-DINIC_COMPILER='"$inic"'" -DINIC_EMULATOR= -DINIC_LOCALE=C.UTF-8 "${@:2}" \
        "-DINIC_INPUT='"$work"'/lang$l.ini" "-DINIC_OUTPUT='"$work"'/lang$l.bin" -P "$1" \
        >/dev/null 2>&1 || true
    done' _ "$step" "${options[@]}" 2>&1 | tail -1
}

step=$PWD/cmake/inicCompileStringsStep.cmake
checks=("$PWD/$BUILD_DIR/driver/inic-check")
steps=("$step")
names=(now)
if [[ -n ${BEFORE:-} ]]; then
  mkdir "$work/before"
  git archive "$BEFORE" | tar -x -C "$work/before"
  (cd "$work/before" && cmake --preset release -B build -DINIC_WARNINGS_AS_ERRORS=OFF >/dev/null &&
    cmake --build build --target inic-check -j 5 >/dev/null)
  checks=("$work/before/build/driver/inic-check" "${checks[0]}")
  steps=("$work/before/cmake/inicCompileStringsStep.cmake" "$step")
  names=("before ($(git rev-parse --short "$BEFORE"))" now)
fi
: >"$work/plain.txt"
for i in "${!checks[@]}"; do : >"$work/check$i.txt"; done
for ((r = 0; r < RUNS; ++r)); do
  build "$step" "" >>"$work/plain.txt"
  for i in "${!checks[@]}"; do build "${steps[$i]}" "${checks[$i]}" >>"$work/check$i.txt"; done
done
median() {
  python3 -c "
import statistics, sys
print(statistics.median(float(u) + float(s) for u, s in (l.split() for l in open('$1') if l.strip())))"
}
plain=$(median "$work/plain.txt")
echo "| Build of 30 languages | CPU (user + sys) | × without CHECK |"
echo "|---|---:|---:|"
python3 -c "print(f'| without CHECK | {$plain * 1000:.0f} ms | 1.00 |')"
for i in "${!checks[@]}"; do
  c=$(median "$work/check$i.txt")
  python3 -c "print(f'| with CHECK, ${names[$i]} | {$c * 1000:.0f} ms | {$c / $plain:.2f} |')"
done
