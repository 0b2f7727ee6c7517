# Shared by the benchmark scripts that time clients as processes; sourced, not run.

# middle_key FILE: prints the section and key in the middle of a compiled file.
middle_key() {
  python3 - "$1" <<'PY'
import sys
sys.path.insert(0, "bench/view_clients")
from icu_bundle import strings
data = open(sys.argv[1], "rb").read()
sections = list(strings(data))
name, keys = sections[len(sections) // 2]
print(name, keys[len(keys) // 2][0])
PY
}

# time_clients JSON: runs each of the commands in the arrays names and commands once as a
# check, then RUNS times under hyperfine (results kept in JSON), and prints a table of process
# time, wall time and peak memory.
time_clients() {
  local json=$1 hf=() i rss
  for i in "${!names[@]}"; do
    $(echo "${commands[$i]}") >/dev/null || { echo "${names[$i]} failed" >&2; exit 1; }
    hf+=(-n "${names[$i]}" "${commands[$i]}")
  done
  hyperfine -N --warmup 20 --runs "$RUNS" --export-json "$json" "${hf[@]}" >/dev/null
  printf '| Client | Process time, user + sys (ms) | Wall (ms) | Peak RSS (MB) |\n|---|--:|--:|--:|\n'
  for i in "${!names[@]}"; do
    rss=$( { /usr/bin/time -f '%M' $(echo "${commands[$i]}") >/dev/null; } 2>&1 | tail -1)
    python3 - "$json" "$i" "${names[$i]}" "$rss" <<'PY'
import json, sys
result = json.load(open(sys.argv[1]))["results"][int(sys.argv[2])]
cpu = (result["user"] + result["system"]) * 1000
print("| %s | %.2f | %.2f | %.1f |" % (sys.argv[3], cpu, result["mean"] * 1000, int(sys.argv[4]) / 1000))
PY
  done
}
