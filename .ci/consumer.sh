#!/usr/bin/env bash
# inic as other projects get it: the README's first command without GoogleTest; an install into
# a temporary prefix, static and shared; examples/consumer built and run against it with
# find_package and with pkg-config, and with the sources through FetchContent; the consumer's
# own flags untouched by ours; examples/catalog built and run against the installs in a few
# locales; inic_compile_strings rebuilding only what changed, failing on a language file that
# does not load or fails its check; the Debian package's contents, dependencies and use.
#
# Environment: INIC_JOBS (build jobs, default 4).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export CMAKE_BUILD_PARALLEL_LEVEL=${INIC_JOBS:-4}

fail() {
  echo "consumer.sh: FAILED: $*" >&2
  exit 1
}
started=$SECONDS

bash .ci/install-packages.sh cmake ninja-build g++ pkgconf dpkg-dev python3 libfmt-dev libicu-dev \
  lintian locales

scratch=$(mktemp -d /tmp/inic-consumer.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

echo "== the README's first command"
cmake --workflow --preset example >"$scratch/example.log" 2>&1 || {
  cat "$scratch/example.log"
  fail "cmake --workflow --preset example"
}
grep -q '^Compiled from .*examples/strings_en.ini' "$scratch/example.log" ||
  fail "the example workflow did not compile the bundled example"
# Nothing of GoogleTest may be looked for: the first command must work without it.
if grep -qiE '^(GTEST|GMOCK)' build/release/CMakeCache.txt; then
  fail "the release configuration looks for GoogleTest"
fi

echo "== install: static (release) and shared"
cmake --build --preset release >/dev/null
cmake --install build/release --prefix "$scratch/static" >/dev/null
# Every installed header compiles on its own, included as <inic/...> with only the installed
# include directory to include from, and reaches the others by those paths alone.
for header in $(cd "$scratch/static/include" && find inic -name '*.h' | sort); do
  printf '#include <%s>\n' "$header" |
    g++ -std=c++20 -fsyntax-only -Wall -Werror -I"$scratch/static/include" -x c++ - ||
    fail "the installed header $header does not compile on its own"
  if grep -nE '^\s*#\s*include\s*("|<(ini|stg|platform|strings)/)' "$scratch/static/include/$header"; then
    fail "the installed header $header includes a header by a path a program's own could take"
  fi
  # In an older language mode the compile stops at once, with the one line that says why.
  errors=$(printf '#include <%s>\n' "$header" |
    g++ -std=c++17 -fsyntax-only -I"$scratch/static/include" -x c++ - 2>&1 |
    grep -E '(fatal )?error:' || true)
  [[ $(head -n1 <<<"$errors") == *"inic's headers need C++20"* ]] ||
    fail "a C++17 compile of $header does not say that C++20 is needed: $errors"
  if grep -vE "inic's headers need C\+\+20|inic_needs_cxx20" <<<"$errors" | grep -q .; then
    fail "a C++17 compile of $header goes on past its first line: $errors"
  fi
  # Clang can end the compile on the message itself.
  if command -v clang++ >/dev/null; then
    errors=$(printf '#include <%s>\n' "$header" |
      clang++ -std=c++17 -fsyntax-only -I"$scratch/static/include" -x c++ - 2>&1 |
      grep -E 'error:' || true)
    [[ $(wc -l <<<"$errors") == 1 && $errors == *"inic's headers need C++20"* ]] ||
      fail "a clang C++17 compile of $header does not stop at one line: $errors"
  fi
done
cmake --preset shared >/dev/null
cmake --build --preset shared >/dev/null
cmake --install build/shared --prefix "$scratch/shared" >/dev/null
for program in check dump update; do
  grep -q "add_executable(inic::$program IMPORTED)" "$scratch/static/lib/cmake/inic/inicTargets.cmake" ||
    fail "the package does not export inic::$program"
done
soname=libinic.so.$(sed -n 's/^project(inic VERSION \([0-9]*\.[0-9]*\).*/\1/p' CMakeLists.txt)
library=$scratch/shared/lib/$soname
[[ -f $library ]] || fail "the shared install has no $soname"
[[ $(objdump -p "$library" | awk '$1 == "SONAME" {print $2}') == "$soname" ]] ||
  fail "$soname does not carry its soname"
# Exactly the listed names are exported: one missing breaks callers, one more is a promise.
LC_ALL=C nm -DC --defined-only --format=just-symbols "$library" | LC_ALL=C sort -u \
  >"$scratch/exported.symbols"
grep -v '^#' cmake/inic.symbols >"$scratch/listed.symbols"
if ! diff -u --label cmake/inic.symbols --label "nm -DC $soname" "$scratch/listed.symbols" \
  "$scratch/exported.symbols"; then
  fail "the exports of $soname differ from cmake/inic.symbols (- listed only, + exported only)"
fi
# The public API is exported, the internals are not.
exported=$(nm -DC --defined-only "$library")
for wanted in 'CRaIniFile::LoadBinary' 'kel::stg::buffered_reader::' 'kel::stg::compiled_view::open' \
  'inic::detail::CollisionIndex::' 'inic::detail::SecretKeyHash' 'kel::stg::catalog::open' \
  'kel::stg::locales_from_environment'; do
  grep -qF "$wanted" <<<"$exported" || fail "libinic.so does not export $wanted"
done
for internal in 'platform::utf8::' 'platform::FormatConsoleText' \
  'platform::ActiveFileCalls' 'CreateParentDirectories' 'inic::CompileRun' 'platform::WriteFile' \
  'CharClassOf' 'TrimSpaces' 'FileReplacement' 'buffered_writer' 'kel::stg::locales_from(' \
  'platform::EnvironmentValue'; do
  if grep -qF "$internal" <<<"$exported"; then fail "libinic.so exports $internal"; fi
done

# inic::strings: its own soname, and only its own names exported, beside a libinic.so that does
# not export its internals (the UTF-8 codec the library keeps a copy of among them).
strings_soname=${soname/libinic/libinic-strings}
strings_library=$scratch/shared/lib/$strings_soname
[[ -f $strings_library ]] || fail "the shared install has no $strings_soname"
[[ $(objdump -p "$strings_library" | awk '$1 == "SONAME" {print $2}') == "$strings_soname" ]] ||
  fail "$strings_soname does not carry its soname"
LC_ALL=C nm -DC --defined-only --format=just-symbols "$strings_library" | LC_ALL=C sort -u \
  >"$scratch/strings-exported.symbols"
grep -v '^#' cmake/inic-strings.symbols >"$scratch/strings-listed.symbols"
if ! diff -u --label cmake/inic-strings.symbols --label "nm -DC $strings_soname" \
  "$scratch/strings-listed.symbols" "$scratch/strings-exported.symbols"; then
  fail "the exports of $strings_soname differ from cmake/inic-strings.symbols"
fi
for needed in "$soname" libicuuc.so libicui18n.so; do
  objdump -p "$strings_library" | grep -q "NEEDED *$needed" ||
    fail "$strings_soname does not link $needed"
done
# The library without the strings needs neither {fmt} nor ICU.
if objdump -p "$library" | grep -qE 'NEEDED *(libfmt|libicu)'; then
  fail "$soname links {fmt} or ICU"
fi
# {fmt} is compiled in: nothing of ours loads its shared library.
if objdump -p "$strings_library" | grep -qE 'NEEDED *libfmt'; then
  fail "$strings_soname links {fmt}'s shared library"
fi

# Nothing of ours outside our namespaces, in the static libraries and the shared ones.
python3 .ci/own_names.py "$scratch/static/lib/libinic.a" "$scratch/static/lib/libinic-strings.a" \
  "$library" "$strings_library" || fail "the libraries define names outside inic:: and kel::"

echo "== a program with folders and names of its own like inic's"
# Its own platform/memory.h and stg/compiled_view.h come first on its include path, and its own
# global helpers carry the names inic's internals had: it builds, links and runs.
own=$scratch/own-names
mkdir -p "$own/platform" "$own/stg"
cat >"$own/platform/memory.h" <<'END'
#pragma once
inline int memory_budget() { return 7; }
END
cat >"$own/stg/compiled_view.h" <<'END'
#pragma once
inline const char* view_name() { return "own view"; }
END
cat >"$own/main.cpp" <<'END'
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/memory.h"
#include "stg/compiled_view.h"
#include <inic/ini/ini_file.h>
#include <inic/stg/catalog.h>

bool IsDirectory(const char16_t*) { return false; }
bool CreateParentDirectories(const char16_t*) { return false; }
std::u16string TrimSpaces(const char16_t* units, std::uint32_t count) { return {units, count}; }

int main() {
  CRaIniFile document;
  const std::u16string text = u"[Dialog]\nTitle = Open file \n";
  document.Parse(text.c_str(), static_cast<std::uint32_t>(text.size()));
  if (!document.SaveBinary(u"own.bin")) return 1;
  kel::stg::compiled_view view;
  if (!view.open(u"own.bin")) return 2;
  std::printf("%s, %d, %s\n", view.get_text("Dialog", "Title").c_str(), memory_budget(),
              view_name());
  return IsDirectory(u".") || CreateParentDirectories(u"x") || TrimSpaces(u" ", 1) != u" ";
}
END
for from in static shared; do
  # shellcheck disable=SC2046 # pkg-config's words are meant to split
  g++ -std=c++20 -Wall -Werror -I"$own" "$own/main.cpp" -o "$own/app-$from" \
    $(PKG_CONFIG_PATH=$scratch/$from/lib/pkgconfig pkg-config --cflags --libs inic) \
    -Wl,-rpath,"$scratch/$from/lib" || fail "a program with folders and names like inic's ($from)"
  [[ $(cd "$own" && "./app-$from") == "Open file, 7, own view" ]] ||
    fail "a program with folders and names like inic's ($from): its output"
done
echo "a program with its own platform/ and stg/ and inic's old global names: built and ran"

# --- examples/consumer, from a copy that the checks below may change.
src=$scratch/consumer
cp -r examples/consumer "$src"
version=$(sed -n 's/^project(inic VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || fail "no project version in CMakeLists.txt"
cat >"$scratch/expected-de" <<EOF
inic $version, 3 sections of Deutsch
Hallo, world!
Datei öffnen
Die Datei wurde geändert.
Neu laden?
(no such key)
Auf Wiedersehen.
Auf Wiedersehen.
EOF

# consumer NAME CMAKE-ARGUMENT...: configures, builds and runs the consumer in $scratch/NAME.
consumer() {
  local name=$1
  shift
  local build=$scratch/$name
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" \
    >"$build.log" 2>&1 || { cat "$build.log"; fail "$name: configure"; }
  cmake --build "$build" >"$build.build.log" 2>&1 || { cat "$build.build.log"; fail "$name: build"; }
  if grep -q 'Compiled from' "$build.build.log"; then fail "$name: the build step is not quiet"; fi
  "$build/example" de >"$build.out" || fail "$name: the consumer fails"
  diff -u "$scratch/expected-de" "$build.out" || fail "$name: the consumer's output"
  # The consumer's own source is compiled with its own flags and none of ours.
  local command
  command=$(python3 -c '
import json, sys
for entry in json.load(open(sys.argv[1])):
    if entry["file"].endswith("/consumer/main.cpp"):
        print(entry.get("command") or " ".join(entry["arguments"]))' "$build/compile_commands.json")
  [[ -n $command ]] || fail "$name: no compile command for main.cpp"
  [[ $command == *" -Wall -Werror -Wno-conversion "* ]] || fail "$name: the consumer's flags: $command"
  for ours in -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor \
    -fsanitize; do
    if [[ " $command " == *" $ours"[\ =]* ]]; then fail "$name: $ours reaches the consumer"; fi
  done
  echo "consumer ($name): built and ran"
}

echo "== examples/consumer"
consumer package -DCMAKE_PREFIX_PATH="$scratch/static"
consumer package-shared -DCMAKE_PREFIX_PATH="$scratch/shared"
ldd "$scratch/package-shared/example" | grep -q "$scratch/shared/lib/$soname" ||
  fail "the shared consumer does not run on the installed $soname"
PKG_CONFIG_PATH=$scratch/shared/lib/pkgconfig consumer pkg-config-shared -DINIC_FROM=pkg-config \
  -DCMAKE_BUILD_RPATH="$scratch/shared/lib"
PKG_CONFIG_PATH=$scratch/static/lib/pkgconfig consumer pkg-config -DINIC_FROM=pkg-config
consumer source -DINIC_FROM=source -DFETCHCONTENT_SOURCE_DIR_INIC="$root"
# Embedded, inic builds its library and its tool, not its tests, and has no target of its own
# named example.
targets=$(ninja -C "$scratch/source" -t targets all)
if grep -qE '(^|/)inic_tests(:| )' <<<"$targets"; then fail "source: inic's tests are built"; fi
if ctest --test-dir "$scratch/source" -N | grep -qE '^ *Test +#'; then
  fail "source: inic's tests join the consumer's ctest"
fi

echo "== examples/catalog: the README's catalog example"
# catalog_example NAME PREFIX: builds the example against an install and runs it in a few
# environments, its compiled strings as inic_compile_strings made them.
catalog_example() {
  local build=$scratch/catalog-$1
  cmake -S examples/catalog -B "$build" -G Ninja -DCMAKE_PREFIX_PATH="$2" >"$build.log" 2>&1 ||
    { cat "$build.log"; fail "catalog-$1: configure"; }
  cmake --build "$build" >"$build.build.log" 2>&1 || { cat "$build.build.log"; fail "catalog-$1: build"; }
  # greeting VARIABLE=VALUE...: the example's output, with only those locale variables set.
  greeting() {
    env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG "$@" "$build/greeting" 2>&1 ||
      fail "catalog: greeting $* fails"
  }
  diff -u - <(greeting LANG=de_AT.UTF-8) <<'EOF' || fail "catalog-$1: Austrian German"
Servus, world!
Wie geht es dir? (de)
Auf Wiedersehen. (de)
1 Datei in docs gefunden.
2 Dateien in docs gefunden.
5 Dateien in docs gefunden.
22 Dateien in docs gefunden.
untranslated in de_AT: [Greeting] Question
untranslated in de_AT: [Greeting] Bye
untranslated in de_AT: [Files] Found[one]
untranslated in de_AT: [Files] Found[other]
EOF
  diff -u - <(greeting LANG=pl_PL.UTF-8) <<'EOF' || fail "catalog-$1: Polish"
Cześć, world!
Jak się masz? (pl)
Do widzenia. (pl)
Znaleziono 1 plik w katalogu docs.
Znaleziono 2 pliki w katalogu docs.
Znaleziono 5 plików w katalogu docs.
Znaleziono 22 pliki w katalogu docs.
EOF
  local english='Hello, world!
How are you? (en)
Goodbye. (en)
Found 1 file in docs.
Found 2 files in docs.
Found 5 files in docs.
Found 22 files in docs.'
  # As gettext: LANGUAGE counts unless the locale in effect is exactly C or POSIX.
  [[ $(greeting LANGUAGE=pl LANG=C.UTF-8) == "$(greeting LANG=pl_PL.UTF-8)" ]] ||
    fail "catalog-$1: C.UTF-8 does not take LANGUAGE"
  [[ $(greeting LANGUAGE=pl LANG=C) == "$english" ]] || fail "catalog-$1: C takes LANGUAGE"
  [[ $(greeting LANG=fr_FR.UTF-8) == "$english" ]] || fail "catalog-$1: a missing French"
  # Built with pkg-config alone, from the same source and strings, it prints the same.
  local pc_flags=(--cflags --libs)
  if [[ $1 == static ]]; then pc_flags+=(--static); fi
  local pc
  pc=$(PKG_CONFIG_PATH=$2/lib/pkgconfig pkg-config "${pc_flags[@]}" inic-strings) ||
    fail "catalog-$1: pkg-config inic-strings"
  # shellcheck disable=SC2086 # the flags are words
  g++ -std=c++20 -DSTRINGS_DIR="\"$build/lang\"" examples/catalog/main.cpp -o "$build/greeting-pc" \
    $pc -Wl,-rpath,"$2/lib" || fail "catalog-$1: the build with pkg-config inic-strings"
  diff -u <(greeting LANG=pl_PL.UTF-8) <(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES \
    LANG=pl_PL.UTF-8 "$build/greeting-pc") || fail "catalog-$1: the pkg-config build differs"
  # The README shows the example as it is, and what it prints.
  if [[ $1 == static ]]; then
    greeting LANG=de_DE.UTF-8 >"$scratch/catalog-de.out"
    greeting LANG=pl_PL.UTF-8 >"$scratch/catalog-pl.out"
    python3 - README.md examples/catalog "$scratch/catalog-de.out" "$scratch/catalog-pl.out" <<'PY' ||
import re, sys
text = open(sys.argv[1]).read()
section = text[text.index("### An application's strings in its user's language"):]
blocks = re.findall(r"```(\w*)\n(.*?)```", section, re.S)
def need(body, what, language=None):
    if not any(b.endswith(body) and (language is None or lang == language) for lang, b in blocks):
        sys.exit("README.md does not show " + what + " as it is")
example = sys.argv[2]
need(open(example + "/CMakeLists.txt").read(), "examples/catalog/CMakeLists.txt", "cmake")
need(open(example + "/main.cpp").read(), "examples/catalog/main.cpp", "cpp")
need(open(example + "/lang/pl.ini").read(), "examples/catalog/lang/pl.ini", "ini")
need(open(sys.argv[3]).read(), "the output with LANG=de_DE.UTF-8", "")
need(open(sys.argv[4]).read(), "the output with LANG=pl_PL.UTF-8", "")
PY
      fail "README: the catalog example differs from examples/catalog"
  fi
  # A damaged translation is reported, and the chain goes on without it.
  printf '\x01\x00\x00\x00' >"$build/lang/de_AT.bin"
  diff -u - <(greeting LC_MESSAGES=de_AT LANG=en_GB) <<EOF || fail "catalog-$1: a damaged de_AT.bin"
greeting: cannot use $build/lang/de_AT.bin: damaged
Hallo, world!
Wie geht es dir? (de)
Auf Wiedersehen. (de)
1 Datei in docs gefunden.
2 Dateien in docs gefunden.
5 Dateien in docs gefunden.
22 Dateien in docs gefunden.
EOF
  echo "catalog example ($1): built and ran"
}
catalog_example static "$scratch/static"
catalog_example shared "$scratch/shared"

echo "== docs/library.md's view example, with pkg-config"
view_app=$scratch/readme-view
mkdir -p "$view_app"
python3 - docs/library.md "$view_app/main.cpp" <<'PY'
import re, sys
blocks = re.findall(r"```(\w*)\n(.*?)```", open(sys.argv[1]).read(), re.S)
open(sys.argv[2], "w").write(next(b for lang, b in blocks
                                  if lang == "cpp" and "kel::stg::compiled_view strings;" in b))
PY
# shellcheck disable=SC2046 # pkg-config's words are meant to split
c++ -std=c++20 "$view_app/main.cpp" -o "$view_app/app" \
  $(PKG_CONFIG_PATH=$scratch/static/lib/pkgconfig pkg-config --cflags --libs inic) ||
  fail "docs/library.md view example: build"
"$scratch/static/bin/inic" examples/strings_en.ini "$view_app/strings_en.bin" >/dev/null
diff -u - <(cd "$view_app" && ./app | head -n 4) <<'EOF' || fail "docs/library.md view example: its output"
The file has changed on disk.
Reload it?
Open file
[Language]
EOF
echo "docs/library.md view example: built and ran"

echo "== the README's FetchContent snippet, cloned from file://"
# The tree as it stands, committed as main in a repository of its own.
origin=$scratch/origin
mkdir -p "$origin"
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
  [[ -e $file ]] && printf '%s\0' "$file"
done | tar --null -T - -cf - | tar -C "$origin" -xf -
git -C "$origin" init -q -b main
git -C "$origin" add -A
git -C "$origin" -c user.name=ci -c user.email=ci@localhost commit -qm tree
app=$scratch/readme-app
mkdir -p "$app/lang"
cp examples/consumer/lang/en.ini "$app/lang/en.ini"
# The README's main.cpp and its FetchContent CMakeLists.txt, with only the URL replaced.
python3 - README.md "$app" "file://$origin" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
blocks = re.findall(r"```(\w*)\n(.*?)```", text, re.S)
main = next(b for lang, b in blocks if lang == "cpp" and "LoadBinary(u\"en.bin\")" in b)
cmake = next(b for lang, b in blocks if lang == "cmake" and "FetchContent_Declare" in b)
open(sys.argv[2] + "/main.cpp", "w").write(main)
open(sys.argv[2] + "/CMakeLists.txt", "w").write(
    cmake.replace("https://your.host/inic.git", sys.argv[3]))
PY
cmake -S "$app" -B "$app/build" -G Ninja >"$app.log" 2>&1 || { cat "$app.log"; fail "README FetchContent: configure"; }
cmake --build "$app/build" >"$app.build.log" 2>&1 ||
  { cat "$app.build.log"; fail "README FetchContent: build"; }
(cd "$app/build" && ./app) | grep -qE "^inic $version: [0-9]+ sections" || fail "README FetchContent: the app"
echo "README FetchContent: cloned, built and ran"

echo "== inic_compile_strings: what is rebuilt, and inputs that do not load"
build=$scratch/package
bin_mtime() { stat -c %y "$build/lang/$1.bin"; }
cmake --build "$build" | grep -q 'no work to do' || fail "a second build is not empty"
en_before=$(bin_mtime en)
touch "$src/lang/de.ini"
cmake --build "$build" >"$scratch/rebuild.log"
if [[ $(grep -c 'Compiling strings' "$scratch/rebuild.log") != 1 ]] ||
  ! grep -q 'Compiling strings lang/de.bin' "$scratch/rebuild.log"; then
  cat "$scratch/rebuild.log"
  fail "a changed de.ini rebuilds more or less than de.bin"
fi
[[ $(bin_mtime en) == "$en_before" ]] || fail "en.bin was rebuilt though en.ini did not change"

# must_fail WHAT: the build fails, and its log names lang/de.ini.
must_fail() {
  if cmake --build "$build" >"$scratch/failed.log" 2>&1; then fail "a build with $1 succeeds"; fi
  grep -q "$src/lang/de.ini" "$scratch/failed.log" ||
    { cat "$scratch/failed.log"; fail "the failure for $1 does not name the file"; }
  [[ ! -e $build/lang/de.bin ]] || fail "de.bin is left behind by a build with $1"
}
cp "$src/lang/de.ini" "$scratch/de.ini"
: >"$src/lang/de.ini"
must_fail "an empty language file"
rm "$src/lang/de.ini"
must_fail "a missing language file"
if cmake "$build" >"$scratch/configure.log" 2>&1; then fail "a configure without de.ini succeeds"; fi
# CMake wraps its messages.
tr -s ' \n' ' ' <"$scratch/configure.log" |
  grep -qF "inic_compile_strings: no source $src/lang/de.ini" ||
  { cat "$scratch/configure.log"; fail "the configure without de.ini does not name it"; }
# A placeholder lost in translation fails the check, which names the line.
sed 's/^Hello = Hallo, %s!$/Hello = Hallo!/' "$scratch/de.ini" >"$src/lang/de.ini"
must_fail "a lost placeholder"
grep -q "$src/lang/de.ini:5:1: error: placeholders of key 'Hello' are none" "$scratch/failed.log" ||
  { cat "$scratch/failed.log"; fail "the failed check does not name the line"; }
# A missing key is served by the locale chain: a warning in the log, not a failure ...
grep -v '^Bye = ' "$scratch/de.ini" >"$src/lang/de.ini"
cmake --build "$build" >"$scratch/missing.log" 2>&1 ||
  { cat "$scratch/missing.log"; fail "a missing key fails the build"; }
grep -q "de.ini:4:1: warning: key 'Bye' of .*en.ini:6 is missing" "$scratch/missing.log" ||
  { cat "$scratch/missing.log"; fail "the missing key is not shown as a warning"; }
# ... unless CHECK_OPTIONS say otherwise.
cp "$src/CMakeLists.txt" "$scratch/CMakeLists.txt"
cat >>"$src/CMakeLists.txt" <<'END'
inic_compile_strings(TARGET example OUTPUT_DIRECTORY strict SOURCES lang/de.ini
                     REFERENCE lang/en.ini CHECK_OPTIONS -Werror=missing-key)
END
if cmake --build "$build" >"$scratch/strict.log" 2>&1; then fail "-Werror=missing-key does not fail"; fi
grep -q "de.ini:4:1: error: key 'Bye' of .*\[-Werror=missing-key\]" "$scratch/strict.log" ||
  { cat "$scratch/strict.log"; fail "the strict check does not name the missing key"; }
cp "$scratch/CMakeLists.txt" "$src/CMakeLists.txt"
cp "$scratch/de.ini" "$src/lang/de.ini"
cmake --build "$build" >/dev/null || fail "the build does not recover once de.ini is back"
"$build/example" de | diff -q "$scratch/expected-de" - >/dev/null || fail "de.bin after recovery"

# The builder's locale does not decide how a file without a byte order mark is read: the German
# text without its mark, in UTF-8 and (ENCODING) in two one-byte codesets, checked and compiled
# under either locale, gives lang/de.bin's bytes.
mkdir -p "$scratch/locales"
localedef -i en_US -f ISO-8859-1 "$scratch/locales/en_US.ISO-8859-1" >/dev/null 2>&1 || true
# Checked and compiled in one run of inic-check, lang/de.bin holds the bytes inic writes.
LC_ALL=C.UTF-8 "$scratch/static/bin/inic" "$src/lang/de.ini" "$scratch/de.bin" >/dev/null
cmp "$scratch/de.bin" "$build/lang/de.bin" || fail "lang/de.bin differs from inic's compile"
tail -c +4 "$scratch/de.ini" >"$scratch/plain.ini"
LOCPATH=$scratch/locales LC_ALL=en_US.ISO-8859-1 \
  "$scratch/static/bin/inic" "$scratch/plain.ini" "$scratch/plain.bin" >/dev/null
if cmp -s "$scratch/plain.bin" "$build/lang/de.bin"; then
  fail "en_US.ISO-8859-1 does not change what inic itself reads"
fi
encodings=(utf8: latin1:ISO-8859-1 latin9:ISO-8859-15)
for entry in "${encodings[@]}"; do
  dir=${entry%%:*} encoding=${entry#*:}
  mkdir -p "$src/$dir"
  iconv -f UTF-8 -t "${encoding:-UTF-8}" "$scratch/plain.ini" >"$src/$dir/de.ini"
  echo "inic_compile_strings(TARGET example OUTPUT_DIRECTORY $dir SOURCES $dir/de.ini" \
    "REFERENCE lang/en.ini${encoding:+ ENCODING $encoding})" >>"$src/CMakeLists.txt"
done
for builder in C.UTF-8 en_US.ISO-8859-1; do
  touch "$src"/latin*/de.ini "$src/utf8/de.ini"
  LOCPATH=$scratch/locales LC_ALL=$builder cmake --build "$build" >"$scratch/encodings.log" 2>&1 ||
    { cat "$scratch/encodings.log"; fail "the build of the unmarked files under $builder"; }
  for entry in "${encodings[@]}"; do
    cmp "$build/lang/de.bin" "$build/${entry%%:*}/de.bin" ||
      fail "${entry%%:*}/de.ini built under $builder differs from lang/de.bin"
  done
done
# No locale of ISO-8859-15 here (as on Debian's images), so it was made in the build tree.
if ! locale -a | grep -qix '.*\.iso-*8859-*15'; then
  [[ -f $build/inic-locales/inic.ISO-8859-15/LC_CTYPE ]] ||
    fail "ENCODING ISO-8859-15 made no locale in the build tree"
fi
cp "$scratch/CMakeLists.txt" "$src/CMakeLists.txt"
echo "inic_compile_strings: rebuilds only what changed, fails naming what does not load or" \
  "fails its check, reads unmarked files alike in every builder's locale"

echo "== Debian package"
(cd build/release && cpack -G DEB -B "$scratch/deb" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; fail "cpack -G DEB"; }
deb=$(echo "$scratch"/deb/inic_*.deb)
[[ -f $deb ]] || fail "cpack made no .deb"
listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
expected=(./usr/bin/inic ./usr/lib/libinic.a ./usr/include/inic/ini/ini_file.h
  ./usr/include/inic/stg/compiled_document.h ./usr/include/inic/inic_version.h
  ./usr/lib/cmake/inic/inicConfig.cmake ./usr/lib/cmake/inic/inicConfigVersion.cmake
  ./usr/lib/cmake/inic/inicTargets.cmake ./usr/lib/cmake/inic/inicCompileStrings.cmake
  ./usr/lib/pkgconfig/inic.pc ./usr/share/doc/inic/README.md ./usr/share/doc/inic/CHANGELOG.md
  ./usr/share/doc/inic/copyright ./usr/share/doc/inic/changelog.gz
  ./usr/share/doc/inic/docs/format.md ./usr/share/doc/inic/docs/guarantees.md ./usr/lib/libinic-strings.a
  ./usr/lib/pkgconfig/inic-strings.pc ./usr/include/inic/strings/plural_rules.h)
# The companion programs and manual pages, once the tree has them.
for program in inic-check inic-dump inic-update; do
  if [[ -x build/release/driver/$program ]]; then expected+=("./usr/bin/$program"); fi
done
for page in man/*.1; do
  if [[ -f $page ]]; then expected+=("./usr/share/man/man1/$(basename "$page").gz"); fi
done
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$listing" || fail "the package lacks $path"
done
# Each manual page names the project's version.
for page in man/*.1; do
  header=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/share/man/man1/${page#man/}.gz" |
    gzip -dc | head -n1)
  [[ $header == *"\"inic $version\""* ]] ||
    fail "the package's ${page#man/} names another version: $header"
done
# What Debian's own check finds wrong with the package: no error.
lintian --fail-on error --allow-root "$deb" || fail "lintian reports errors in $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* ]] || fail "the package does not depend on libc6: $depends"
# Nothing beyond the C and C++ runtimes, the allocator (should the tool link one) and ICU (the
# plural rules of inic::strings and of inic-check).
others=$(tr ',' '\n' <<<"$depends" | sed 's/(.*//; s/ //g' |
  grep -vxE 'libc6|libstdc\+\+6|libgcc-s1|libmimalloc2\.0|libicu[0-9]+' || true)
[[ -z $others ]] || fail "the package depends on $others"
echo "package: ${#expected[@]} paths in place; Depends: $depends"
# Unpacked as dpkg would install it, the package serves a consumer as well.
dpkg-deb -x "$deb" "$scratch/root"
# A program that loads the shared C++ runtime (through ICU) carries no static copy of its own,
# which would only add a second runtime to the process.
for program in "$scratch"/root/usr/bin/*; do
  if ldd "$program" | grep -q 'libstdc++\.so' &&
    nm -D --defined-only "$program" | grep -qw '__cxa_throw'; then
    fail "$(basename "$program") loads libstdc++.so and links a static copy of it as well"
  fi
done
cflags=$(PKG_CONFIG_SYSROOT_DIR= PKG_CONFIG_PATH=$scratch/root/usr/lib/pkgconfig pkg-config --cflags inic)
[[ $cflags != *-I/usr/include/inic* ]] || fail "the package's inic.pc gives $cflags"
includedir=$(PKG_CONFIG_SYSROOT_DIR= PKG_CONFIG_PATH=$scratch/root/usr/lib/pkgconfig \
  pkg-config --variable=includedir inic)
[[ $includedir == /usr/include ]] || fail "the package's inic.pc names the headers in $includedir"
consumer package-deb -DCMAKE_PREFIX_PATH="$scratch/root/usr"

echo "== consumer checks passed in $((SECONDS - started)) s"
