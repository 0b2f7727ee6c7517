#!/usr/bin/env bash
# Fails when groff has anything to say about a manual page, or when its header names a version
# of its own instead of the project's, which the install fills in.
set -euo pipefail
cd "$(dirname "$0")"
status=0
for page in *.1; do
  if ! head -n1 "$page" | grep -q '^\.TH .* "inic @PROJECT_VERSION@" '; then
    echo "$page:1: the header must name the version as \"inic @PROJECT_VERSION@\""
    status=1
  fi
  warnings=$(groff -ww -z -man "$page" 2>&1)
  if [ -n "$warnings" ]; then
    printf '%s\n' "$warnings"
    status=1
  fi
done
exit $status
