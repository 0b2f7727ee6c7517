#!/usr/bin/env bash
# Fails on a Markdown link to a file or heading that is not there, on any deviation from
# .clang-format in a tracked C or C++ file, and on any clang-tidy finding (.clang-tidy) in the
# project's translation units of the dev build.
#
# Environment: LINT_JOBS, the clang-tidy processes run at once (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."

# Version 14 by name (Debian 12's): layout and the set of checks behind bugprone-* and
# performance-* change between versions.
bash .ci/install-packages.sh clang-format-14 clang-tidy-14 jq python3
status=0

echo "-- links between the Markdown files"
python3 .ci/check-links.py || status=1

echo "-- clang-format"
git ls-files -z -- '*.c' '*.cpp' '*.h' ':!:fuzz/corpus/**' ':!:fuzz/regressions/**' |
  xargs -0 clang-format-14 --dry-run --Werror || status=1

echo "-- clang-tidy"
cmake --preset dev >/dev/null
# The fuzz targets (fuzz preset, clang's -fsanitize=fuzzer), the benchmarks and the Windows port
# are not in the dev build's compilation database, so they are not analysed here.
root=$PWD
mapfile -t units < <(jq -r '.[].file' build/dev/compile_commands.json | sort -u |
  grep -E "^$root/(driver|fuzz|ini|platform|stg|strings|tests|tools)/")
if ((${#units[@]} == 0)); then
  echo "lint.sh: no translation units in build/dev/compile_commands.json" >&2
  exit 1
fi
# The compile commands are GCC's: clang does not know some of their warning options.
printf '%s\0' "${units[@]}" |
  xargs -0 -n 1 -P "${LINT_JOBS:-$(nproc)}" bash -c '
    if ! out=$(clang-tidy-14 -p build/dev --quiet --extra-arg=-Wno-unknown-warning-option "$1" 2>&1)
    then
      printf "%s\n" "$out" | grep -v -E "^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$" >&2
      exit 1
    fi' lint-unit || status=1

if ((status != 0)); then
  echo "lint.sh: broken links, formatting or clang-tidy findings above" >&2
  exit 1
fi
echo "lint: clean (every tracked C/C++ file formatted, ${#units[@]} translation units analysed)"
