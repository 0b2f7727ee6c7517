#!/usr/bin/env bash
# Builds the three small programs of the comparison (the catalog, gettext, ICU), runs each in
# the environments below and counts their lines.
#
# Environment: BUILD_DIR (default build/view-bench).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build/view-bench}

bash .ci/install-packages.sh cmake ninja-build g++ libbenchmark-dev libfmt-dev libicu-dev \
  icu-devtools gettext locales
# gettext answers only in a locale that setlocale can set; the catalog and ICU read the names.
localedef -i de_AT -f UTF-8 de_AT.UTF-8 >/dev/null 2>&1 || true

cmake --preset release -B "$BUILD_DIR" -DINIC_BUILD_BENCH=ON -DINIC_WARNINGS_AS_ERRORS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target comparison -j 4 >/dev/null
bin=$BUILD_DIR/bench/comparison

for environment in "LANG=de_AT.UTF-8" "LANGUAGE=de_AT:de LANG=C.UTF-8" "LANG=C"; do
  for program in catalog gettext icu; do
    echo "== $program, $environment"
    env -i PATH="$PATH" $environment "$bin/hello_$program"
  done
done

# Lines as written, and those left without blank lines and comment lines (a "#," line of a .po
# file is a flag that msgfmt checks, not a comment).
echo "== lines: all / without blank lines and comments"
count() {
  printf '%s / %s' "$(cat "$@" | wc -l)" \
    "$(cat "$@" | grep -cvE '^[[:space:]]*($|//|/\*|;|# )')"
}
cd bench/comparison
for program in catalog gettext icu; do
  strings=$(find "$program" -name '*.ini' -o -name '*.po' -o -name '*.txt' | sort)
  # shellcheck disable=SC2086
  printf '%-8s program %s, strings %s (%s)\n' "$program" "$(count "$program/main.cpp")" \
    "$(count $strings)" "$(echo $strings | xargs -n 1 basename | tr '\n' ' ' | sed 's/ $//')"
done
