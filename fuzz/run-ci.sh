#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a bounded time, all at once, from its committed corpus
# and regression inputs; fails on any finding. The repository is not changed: the fuzzers grow
# scratch copies of the corpora. A finding is kept under build/fuzz/findings/<target>/.
#
# Environment: INIC_FUZZ_SECONDS, the time per target (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${INIC_FUZZ_SECONDS:-60}
targets=(text_memory text_file compiled_load round_trip compiled_view)

bash .ci/install-packages.sh cmake ninja-build clang-14 libclang-rt-14-dev

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# In memory where possible: on a disk file system every replaced file can cost a flush.
scratch=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The targets' own scratch files go here too, so nothing is left in the system's directory.
export TMPDIR=$scratch

declare -A pids
for target in "${targets[@]}"; do
  work=$scratch/$target
  mkdir -p "$work/corpus" "$work/artifacts"
  # A target that never had a finding has no regressions folder (git keeps no empty ones).
  for inputs in "fuzz/corpus/$target" "fuzz/regressions/$target"; do
    if [[ -d $inputs ]]; then find "$inputs" -type f -exec cp {} "$work/corpus/" \;; fi
  done
  options=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1
           -artifact_prefix="$work/artifacts/")
  case $target in text_*|round_trip) options+=(-dict="$root/fuzz/text.dict") ;; esac
  "build/fuzz/fuzz/fuzz_$target" "${options[@]}" "$work/corpus" >"$work/log" 2>&1 &
  pids[$target]=$!
done

failed=()
for target in "${targets[@]}"; do
  work=$scratch/$target
  if wait "${pids[$target]}"; then
    stats=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -1 || true)
    echo "fuzz_$target: no finding in ${seconds}s: ${stats:-no final stats}"
  else
    failed+=("$target")
    echo "fuzz_$target: FINDING" >&2
    tail -n 60 "$work/log" >&2
    mkdir -p "build/fuzz/findings/$target"
    cp "$work/artifacts/"* "build/fuzz/findings/$target/" 2>/dev/null || true
  fi
done

if ((${#failed[@]})); then
  echo "run-ci.sh: findings in: ${failed[*]}; inputs in build/fuzz/findings/" >&2
  exit 1
fi
