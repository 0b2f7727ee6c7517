#!/usr/bin/env bash
# Fails when groff has anything to say about a manual page.
set -euo pipefail
cd "$(dirname "$0")"
status=0
for page in *.1; do
  warnings=$(groff -ww -z -man "$page" 2>&1)
  if [ -n "$warnings" ]; then
    printf '%s\n' "$warnings"
    status=1
  fi
done
exit $status
