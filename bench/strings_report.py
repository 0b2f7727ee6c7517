#!/usr/bin/env python3
"""The targets of inic::strings from the JSON that bench/strings_run.sh keeps: printed as a
table by itself, or as rows of run.sh's target table (checks()).

strings_report.py RESULTS_DIR
"""
import json
import os
import sys

# The application's start: the measured row, the row it is held to, the limit. The first holds
# the start with one plural message to a program that does not link inic::strings; the second
# to the same program with one raw lookup instead, so that only the lookup differs.
START_TARGETS = [("catalog, plural", "catalog, raw lookup", 1.1),
                 ("catalog, plural", "catalog with inic::strings, raw lookup", 1.1)]


def micro_median(micro, name):
    """Median CPU time in nanoseconds of a benchmark run with repetitions."""
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    for b in micro["benchmarks"]:
        if b.get("run_name") == name and b.get("aggregate_name") == "median":
            return b["cpu_time"] * scale[b["time_unit"]]
    for b in micro["benchmarks"]:  # a run without repetitions
        if b["name"] == name:
            return b["cpu_time"] * scale[b["time_unit"]]
    sys.exit(f"benchmark {name} missing from the strings benchmarks")


def checks(results):
    """(target, measured, limit, met) rows, as report.py prints them."""
    micro = json.load(open(os.path.join(results, "strings_micro.json")))
    start = json.load(open(os.path.join(results, "strings_start.json")))["rows"]
    base = micro_median(micro, "SnprintfAndRawLookup")
    format_to = micro_median(micro, "FormatTo")
    plural_to = micro_median(micro, "PluralTo")
    rows = [
        ("`format_to`, two arguments ≤ 2 × `snprintf` + one raw lookup (median CPU time)",
         f"{format_to:.0f} ns ({format_to / base:.2f} ×)", f"{2 * base:.0f} ns ({base:.0f} ns × 2)",
         format_to <= 2 * base),
        ("`plural_to` ≤ 1.5 × `format_to` (median CPU time)",
         f"{plural_to:.0f} ns ({plural_to / format_to:.2f} ×)",
         f"{1.5 * format_to:.0f} ns", plural_to <= 1.5 * format_to),
    ]
    for measured, held_to, limit in START_TARGETS:
        wall = start[measured]["wall_median"]
        wall_base = start[held_to]["wall_median"]
        rows.append((f"App start, 47k keys, catalog of three mapped: {measured} ≤ {limit} × "
                     f"{held_to} (median wall, interleaved)",
                     f"{wall * 1e3:.2f} ms ({wall / wall_base:.2f} ×)",
                     f"{limit * wall_base * 1e3:.2f} ms", wall <= limit * wall_base))
    return rows


def tables(results):
    micro = json.load(open(os.path.join(results, "strings_micro.json")))
    data = json.load(open(os.path.join(results, "strings_start.json")))
    peaks = {}
    path = os.path.join(results, "strings_peak.tsv")
    if os.path.exists(path):
        for line in open(path):
            name, kb = line.rstrip("\n").split("\t")
            peaks[name] = int(kb)
    lines = ["| Microbenchmark | Median CPU time (ns) |", "|---|--:|"]
    for name in ("Snprintf", "RawLookup", "SnprintfAndRawLookup", "FormatTo", "PluralTo",
                 "Format", "Plural"):
        lines.append(f"| `{name}` | {micro_median(micro, name):.1f} |")
    lines += ["", f"App start, {len(data['rows'])} clients "
              f"interleaved (load average {' '.join(data['load'])} at the start):", "",
              "| Client | Wall, median (ms) | User + sys, median (ms) | ÷ catalog, raw lookup "
              "| Peak RSS (MB) |", "|---|--:|--:|--:|--:|"]
    base = data["rows"][START_TARGETS[0][1]]["wall_median"]
    for name, row in data["rows"].items():
        peak = f"{peaks[name] / 1000:.1f}" if name in peaks else "n/a"
        lines.append(f"| {name} | {row['wall_median'] * 1e3:.2f} | {row['cpu_median'] * 1e3:.2f} "
                     f"| {row['wall_median'] / base:.2f} | {peak} |")
    lines += ["", "| Target | Measured | Limit | Met |", "|---|--:|--:|:-:|"]
    for target, measured, limit, ok in checks(results):
        lines.append(f"| {target} | {measured} | {limit} | {'yes' if ok else '**no**'} |")
    return "\n".join(lines)


if __name__ == "__main__":
    print(tables(sys.argv[1]))
