#!/usr/bin/env bash
# Installs whichever of the named Debian packages are missing (through sudo when not root).
#
# Usage: install-packages.sh [APT-OPTION...] PACKAGE...
# Words that begin with '-' go to apt-get install as they stand, e.g. --no-install-recommends.
set -euo pipefail

options=()
missing=()
for word in "$@"; do
  if [[ $word == -* ]]; then
    options+=("$word")
  elif ! dpkg -s "$word" >/dev/null 2>&1; then
    missing+=("$word")
  fi
done
((${#missing[@]})) || exit 0

echo "installing: ${missing[*]}"
sudo=()
((EUID == 0)) || sudo=(sudo)
fail() {
  echo "install-packages.sh: $*" >&2
  exit 1
}
"${sudo[@]}" apt-get update -q || fail "apt-get update failed"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${options[@]}" "${missing[@]}" ||
  fail "cannot install ${missing[*]}"
