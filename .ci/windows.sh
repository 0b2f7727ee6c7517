#!/usr/bin/env bash
# The Windows build: cross-compiles the `windows` preset (32-bit, MinGW-w64), runs the test suite
# and the compiler under Wine, and checks that the Windows and Linux builds compile the same
# inputs to the same bytes. Fails, never skips, when Wine cannot be had.
#
# Environment: INIC_JOBS (build jobs, default all cores), INIC_WINEPREFIX (a Wine prefix to keep
# between runs; by default a fresh one is made and removed), INIC_NATIVE (the Linux inic to
# compare with, default build/dev/driver/inic, built when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${INIC_JOBS:-$(nproc)}

fail() {
  echo "windows.sh: FAILED: $*" >&2
  exit 1
}
started=$SECONDS

# --- The cross toolchain, GoogleTest's sources and Wine (with its 32-bit half).
# wine32 is an i386 package: apt sees it only once that architecture is enabled.
if ! dpkg -s wine32 >/dev/null 2>&1 && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386 || fail "cannot enable the i386 architecture that wine32 needs"
fi
bash .ci/install-packages.sh --no-install-recommends cmake ninja-build g++-mingw-w64-i686-posix \
  googletest wine wine32 || fail "the Windows build cannot be tested here"
command -v wine >/dev/null || fail "wine is installed but not on PATH"

# --- One Wine prefix for the whole run; its first start takes about ten seconds.
export WINEDEBUG=-all
# No Mono or Gecko: console programs need neither, and their installers would stall the start.
export WINEDLLOVERRIDES="mscoree,mshtml="
scratch=$(mktemp -d /tmp/inic-windows.XXXXXX)
export WINEPREFIX=${INIC_WINEPREFIX:-$scratch/prefix}
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
echo "== Wine prefix at $WINEPREFIX"
wineboot -i >/dev/null 2>&1 || fail "wineboot cannot create a Wine prefix"
# A server that stays up for the run makes every later program start in a fraction of a second.
wineserver -p >/dev/null 2>&1 || true
[[ -d $WINEPREFIX/drive_c ]] || fail "Wine did not create its prefix"

# --- Build: library, inic.exe and inic_tests.exe. Test discovery runs the tests under Wine.
echo "== Windows build"
cmake --preset windows >/dev/null
cmake --build --preset windows --parallel "$jobs"
exe=$root/build/windows/driver/inic.exe
tests=$root/build/windows/tests/inic_tests.exe
[[ -f $exe && -f $tests ]] || fail "the build made no inic.exe or inic_tests.exe"
for binary in "$exe" "$tests"; do
  # Statically linked: nothing of the toolchain may be needed at run time.
  if i686-w64-mingw32-objdump -p "$binary" | grep -iE 'DLL Name: *(libstdc|libgcc|libwinpthread)'; then
    fail "$(basename "$binary") needs a DLL of the toolchain"
  fi
done

echo "== tests under Wine"
wine "$tests" --gtest_brief=1 || fail "the test suite fails under Wine"

# --- inic.exe end to end, as a Windows user runs it.
echo "== inic.exe under Wine"
work=$scratch/e2e
mkdir -p "$work/sub"
win=$(winepath -w "$work")
utf16() { printf '\xFF\xFE'; printf "$1" | iconv -f UTF-8 -t UTF-16LE; }
utf16 '[s]\r\na=1\r\n' >"$work/in.ini"
# Section s holding a = 1, the format's example, which the tests check against its own bytes.
cp "$root/fuzz/corpus/compiled_load/example" "$scratch/expected.bin"

checks=0
check() {  # check NAME CONDITION...
  local name=$1
  shift
  if ! "$@"; then
    echo "--- stdout:" >&2; cat "$scratch/out" >&2
    echo "--- stderr:" >&2; cat "$scratch/err" >&2
    fail "inic.exe: $name"
  fi
  checks=$((checks + 1))
}
# run DIR ARGUMENTS...: inic.exe in DIR; sets status, out and err.
run() {
  local dir=$1
  shift
  status=0
  (cd "$dir" && wine "$exe" "$@" >"$scratch/out" 2>"$scratch/err") || status=$?
  out=$(cat -v "$scratch/out")
  err=$(cat -v "$scratch/err")
}
same() { cmp -s "$1" "$2"; }
absent() { [[ ! -e $1 ]]; }
# The console lines of a redirected run end in CR LF, as cat -v shows them.
compiled() { printf 'Compiled from %s ^M\n\t to %s.^M' "$1" "$2"; }

run "$work/sub" '..\in.ini' '..\out\..\relative.bin'
check "a relative path with .." [ "$status" = 0 ]
check "its message" [ "$out" = "$(compiled "$win\\in.ini" "$win\\relative.bin")" ]
check "its output" same "$work/relative.bin" "$scratch/expected.bin"

run "$work" '.\in.ini' 'new\deep\dir\doc.bin'
check "backslashes and missing parent directories" [ "$status" = 0 ]
check "their message" [ "$out" = "$(compiled "$win\\in.ini" "$win\\new\\deep\\dir\\doc.bin")" ]
check "their output" same "$work/new/deep/dir/doc.bin" "$scratch/expected.bin"

run "$work" 'in.ini' 'slash/a/doc.bin' 'ignored.bin'
check "forward slashes" [ "$status" = 0 ]
check "forward slashes: output" same "$work/slash/a/doc.bin" "$scratch/expected.bin"
check "a third argument is ignored" absent "$work/ignored.bin"

run "$work/sub" "$win\\in.ini" "$win\\absolute.bin"
check "fully qualified paths" [ "$out" = "$(compiled "$win\\in.ini" "$win\\absolute.bin")" ]
check "fully qualified paths: output" same "$work/absolute.bin" "$scratch/expected.bin"

run "$work" 'missing.ini' 'never\doc.bin'
check "a missing input" [ "$status" = 0 ]
check "its message" [ "$out" = "Failed on open file $win\\missing.ini.^M" ]
check "no output for it" absent "$work/never"

run "$work" 'in.ini'
check "one argument does nothing" [ "$status" = 0 -a -z "$out" -a -z "$err" ]

drive=
for letter in q r s t u v w x y; do
  [[ -e $WINEPREFIX/dosdevices/$letter: ]] || { drive=${letter^^}; break; }
done
[[ -n $drive ]] || fail "every drive letter is mapped in the Wine prefix"
run "$work" 'in.ini' "$drive:\\out\\doc.bin"
check "a missing drive" [ "$status" = 1 -a -z "$out" ]
# The reason is the system's text (worded by Wine or by Windows), on the one line.
reason=${err#"inic: cannot write $drive:\\out\\doc.bin: "}
check "its message" [ "$reason" != "$err" -a "${reason%^M}" != "$reason" -a "$reason" != "^M" ]
echo "inic.exe: $checks checks passed"

# --- The same inputs compile to the same bytes on Linux and on Windows.
echo "== compiled files: Linux and Windows"
native=${INIC_NATIVE:-}
if [[ -z $native ]]; then
  # The native build's own inic, brought up to date (nothing to do right after the native tests).
  [[ -f $root/build/dev/CMakeCache.txt ]] || cmake --preset dev >/dev/null
  cmake --build --preset dev --parallel "$jobs" --target inic >/dev/null
  native=$root/build/dev/driver/inic
fi
[[ -x $native ]] || fail "no Linux build of inic at $native"
inputs=$scratch/inputs
mkdir -p "$inputs"
# Each text in three encodings: UTF-16LE and UTF-8 with their marks, and ASCII without one.
in_three() {  # in_three NAME UTF8-TEXT
  local text
  text=$(cat)
  printf '\xFF\xFE' >"$inputs/$1.utf16.ini"
  printf '%s' "$text" | iconv -f UTF-8 -t UTF-16LE >>"$inputs/$1.utf16.ini"
  { printf '\xEF\xBB\xBF%s' "$text"; } >"$inputs/$1.utf8.ini"
  if printf '%s' "$text" | LC_ALL=C grep -q '[^[:print:][:space:]]'; then return; fi
  printf '%s' "$text" >"$inputs/$1.ascii.ini"
}
iconv -f UTF-16LE -t UTF-8 "$root/examples/strings_en.ini" | sed '1s/^\xEF\xBB\xBF//' |
  in_three example
printf 'k=dropped\r\n[a]\r\nx = 1 \r\n[ b ]\r\n;c=2\r\n;comment\r\n[a]\r\ny=v=w\r\nx=2\r\n[]\r\ne=\r\n   =v\r\n=k=v\r\n]z=1\r\n[p[q]\r\nt\t=\tu\r\n[unclosed\r\nlast=line' |
  in_three parsing
printf '[Dialog]\nTitle=\xC3\x96ffnen\xE2\x80\xA6\nEmoji=\xF0\x9F\x98\x80\n[\xE6\x97\xA5\xE6\x9C\xAC]\n\xE3\x82\xAD\xE3\x83\xBC=\xE5\x80\xA4\n' |
  in_three unicode
printf 'no header=at all\r\n' | in_three headerless
# Ill-formed UTF-8 must decode alike on both: a bad trail byte, a cut sequence, an encoded
# surrogate, an overlong form and a byte that never begins one.
printf '\xEF\xBB\xBF[bad]\nk=\xC3\x28 \xF0\x9F\x98 \xED\xA0\x80 \xC0\xAF \xFF|\n' >"$inputs/invalid.utf8.ini"
# UTF-16 with a lone surrogate in a key and an odd last byte.
{ utf16 '[odd]\r\n'; printf '\x00\xD8=1\r\0\n\0x'; } >"$inputs/odd.utf16.ini"
compared=0
for input in "$inputs"/*.ini; do
  name=$(basename "$input" .ini)
  "$native" "$input" "$scratch/$name.linux.bin" >/dev/null || fail "the Linux build fails on $name.ini"
  (cd "$inputs" && wine "$exe" "$name.ini" "..\\$name.windows.bin" >/dev/null) ||
    fail "the Windows build fails on $name.ini"
  [[ -s $scratch/$name.linux.bin ]] || fail "the Linux build did not compile $name.ini"
  same "$scratch/$name.linux.bin" "$scratch/$name.windows.bin" ||
    fail "$name.ini compiles to different bytes on Linux and on Windows"
  compared=$((compared + 1))
done
((compared >= 12)) || fail "only $compared inputs were compared"
echo "compiled files: $compared inputs give the same bytes on Linux and on Windows"
echo "== Windows build passed in $((SECONDS - started)) s"
