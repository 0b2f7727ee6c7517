#!/usr/bin/env bash
# Measures the targets of the parallel compile, the view's start, lookups, the checker and the
# small compile as A/B between a base revision and the current checkout, in one run, and prints a
# table of measured against target (bench/README.md, "Every core at work", holds a run of it):
#
# - the 100 MB UTF-16LE compile on 8 cores: its CPU against the one-core compile's, its wall to
#   tmpfs against cp's, to disk against `dd bs=4M conv=fsync` of the same bytes, its peak
#   resident set against the input's size;
# - an application's start on the 47,636-key file (open mapped, one lookup, exit): the view and a
#   three-member catalog (de_AT -> de -> en) against an empty C++ program linked as they are, an
#   ICU resource-bundle client and a gettext client of the same strings;
# - 1M random existing and 1M missing lookups by UTF-8 names in the view and the catalog of the
#   47,636-key file (bench/view_clients/lookup_client.cpp, built against each tree);
# - inic-check --reference on the generated translation pair (bench/generate_update_pair.py,
#   934,558 keys, in UTF-16LE) against the compile of the translation, on 8 cores: wall and peak;
# - a build of 30 translations (bench/thirty_languages) with inic_compile_strings' CHECK step
#   against the same build without it: the build's CPU, all processes counted;
# - the 50 KB UTF-16LE compile's process time against cp's;
# - in the current build only, what linking the C++ runtime statically saves at start: the empty
#   program, the view's client and inic on the 50 KB file, each against its twin linked with the
#   shared libstdc++ and libgcc_s.
#
# The base is checked out into a worktree of its own under /tmp and built there (Release, as the
# current checkout is in BUILD_DIR); a build that is already there is reused. Where the base lacks
# what the current code has, only what both have is measured.
#
# Usage: bench/cores_run.sh [BASE]
# Environment: BASE (commit, default c7f8f95), ROUNDS (interleaved rounds of the large runs,
# default 7), START_ROUNDS (of the application starts, default 40 × ROUNDS), SMALL_ROUNDS (of the
# 50 KB compile, default 40 × ROUNDS), CORES (the 8 cores the parallel runs are pinned to,
# default 0-7; one-core runs take the first), JOBS (build jobs, default 5), BUILD_DIR (default
# build/cores), DISK (a directory on disk for the durable runs, default bench/data/out/disk),
# ONLY (a subset of: compile start lookups check languages small runtime), KEEP_BASE (1: leave the
# base's worktree for the next run).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
BASE=${1:-${BASE:-c7f8f95}}
ROUNDS=${ROUNDS:-7}
START_ROUNDS=${START_ROUNDS:-$((40 * ROUNDS))}
SMALL_ROUNDS=${SMALL_ROUNDS:-$((40 * ROUNDS))}
CORES=${CORES:-0-7}
JOBS=${JOBS:-5}
BUILD_DIR=${BUILD_DIR:-build/cores}
data=$root/bench/data
out=$data/out/cores
DISK=${DISK:-$data/out/disk}
mkdir -p "$out" "$DISK"
core=${CORES%%[-,]*}
tmpfs=$(mktemp -d /dev/shm/inic-cores.XXXXXX)
base_commit=$(git rev-parse --short "$BASE^{commit}")
base_tree=/tmp/inic-cores-base-$base_commit
cleanup() {
  rm -rf "$tmpfs"
  if [[ ${KEEP_BASE:-0} != 1 && -d $base_tree ]]; then git worktree remove --force "$base_tree"; fi
}
trap cleanup EXIT

bash .ci/install-packages.sh cmake ninja-build g++ pkg-config libbenchmark-dev libmimalloc-dev \
  time python3 icu-devtools libicu-dev gettext

# Both revisions built the same way: Release, the bench targets, warnings not fatal (an older
# revision may not pass a newer compiler's).
build() {
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DINIC_BUILD_TESTS=OFF \
    -DINIC_BUILD_BENCH=ON -DINIC_WARNINGS_AS_ERRORS=OFF >/dev/null
  cmake --build "$2" -j "$JOBS" --target inic inic-check inic_lib inic_view_client \
    inic_catalog_client >/dev/null
}
[[ -d $base_tree ]] || git worktree add --detach "$base_tree" "$base_commit" >/dev/null
build "$base_tree" "$base_tree/build/rel"
build "$root" "$root/$BUILD_DIR"
cmake --build "$BUILD_DIR" -j "$JOBS" --target inic_empty_client inic_gettext_client \
  inic_shared_runtime inic_view_client_shared_runtime inic_empty_client_shared_runtime >/dev/null
new_build=$root/$BUILD_DIR
base_build=$base_tree/build/rel

# The lookup client, compiled the same way against each tree; the view's names were CamelCase
# before the library's rename.
for which in base new; do
  if [[ $which == base ]]; then tree=$base_tree bin=$base_build; else tree=$root bin=$new_build; fi
  flags=()
  grep -q 'class CompiledView' "$tree/stg/compiled_view.h" && flags+=(-DINIC_BENCH_CAMEL_VIEW)
  grep -q '^namespace platform' "$tree/platform/path_encoding.h" && flags+=(-DINIC_BENCH_GLOBAL_PLATFORM)
  # The client includes <inic/DIR/NAME.h>; a tree from before that layout gets the same paths.
  mkdir -p "$out/include-$which" && ln -sfn "$tree" "$out/include-$which/inic"
  g++ -std=c++20 -O2 -DNDEBUG "${flags[@]}" -I"$out/include-$which" -I"$tree" -I"$bin/include" \
    bench/view_clients/lookup_client.cpp "$bin/libinic.a" -lpthread -static-libstdc++ \
    -static-libgcc -o "$out/lookup-$which"
done

# The data: the generated language files, the translation pair (UTF-16LE), compiled forms.
[[ -f $data/lang-large.json && -f $data/lang-small.json && -f $data/lang-medium.json ]] ||
  python3 bench/generate_language_file.py >/dev/null
[[ -f $data/update-large.de.ini ]] || python3 bench/generate_update_pair.py --size large >/dev/null
for language in en de; do
  [[ -f $out/pair.$language.ini ]] ||
    iconv -f UTF-8 -t UTF-16LE "$data/update-large.$language.ini" >"$out/pair.$language.ini"
done
"$new_build/driver/inic" "$data/lang-medium.utf16le.ini" "$out/lang-medium.bin" >/dev/null
mkdir -p "$out/catalog"
for locale in de_AT de en; do cp "$out/lang-medium.bin" "$out/catalog/strings_$locale.bin"; done
python3 - "$out/lang-medium.bin" "$out/medium-keys.txt" <<'PY'
import sys
sys.path.insert(0, "bench/view_clients")
from icu_bundle import strings
with open(sys.argv[2], "w", encoding="utf-8") as out:
    for section, keys in strings(open(sys.argv[1], "rb").read()):
        for key, _ in keys:
            out.write(f"{section}\t{key}\n")
PY
. bench/process_clients.sh
read -r section key < <(middle_key "$out/lang-medium.bin")
# ICU's bundle and gettext's catalogue of the same strings.
mkdir -p "$out/icu" "$out/mo/de/LC_MESSAGES"
python3 bench/view_clients/icu_bundle.py "$out/lang-medium.bin" "$out/icu/lang.txt" lang
genrb -q -d "$out/icu" "$out/icu/lang.txt"
read -ra icu_flags < <(pkg-config --cflags --libs icu-uc)
g++ -std=c++20 -O2 bench/view_clients/icu_client.cpp -o "$out/icu/icu_client" "${icu_flags[@]}"
msgfmt -o "$out/mo/de/LC_MESSAGES/lang.mo" "$data/lang-medium.po"

# The 30 translations: copies of the 47,636-key file in ASCII, which passes the check against
# its UTF-8 form (same sections, keys and placeholders) with no finding.
languages=$out/languages
rm -rf "$languages"
mkdir -p "$languages"
cp "$data/lang-medium.utf8.ini" "$languages/en.ini"
for i in $(seq -w 1 30); do cp "$data/lang-medium.ascii.ini" "$languages/xx$i.ini"; done
for which in base new; do
  if [[ $which == base ]]; then tree=$base_tree bin=$base_build; else tree=$root bin=$new_build; fi
  for kind in compile check; do
    check=(-DCHECK=OFF)
    [[ $kind == check ]] && check=(-DCHECK=ON -DINIC_CHECK_HOST_EXECUTABLE="$bin/driver/inic-check")
    rm -rf "$out/thirty-$which-$kind"
    cmake -S bench/thirty_languages -B "$out/thirty-$which-$kind" -G Ninja \
      -DINIC_SOURCE_DIR="$tree" -DLANGUAGE_DIR="$languages" "${check[@]}" \
      -DINIC_HOST_EXECUTABLE="$bin/driver/inic" >/dev/null
  done
done

echo "base $base_commit ($base_build), new $(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ' with changes') ($new_build)"
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
export ROUNDS START_ROUNDS SMALL_ROUNDS CORES
export CORE=$core DATA=$data OUT=$out TMPFS=$tmpfs DISK BUILD_JOBS=8
export BASE_BUILD=$base_build NEW_BUILD=$new_build BASE_LABEL=$base_commit
NEW_LABEL="$(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo '+')"
export NEW_LABEL
export MIDDLE_SECTION=$section MIDDLE_KEY=$key
export PAIR_EN=$out/pair.en.ini PAIR_DE=$out/pair.de.ini
python3 bench/cores_measure.py
