#!/usr/bin/env python3
"""Turns the measurements of bench/run.sh into one Markdown table and the target checks, prints
them and writes them into bench/README.md between the results markers."""

import argparse
import datetime
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import strings_report  # noqa: E402

BEGIN, END = "<!-- results:begin -->", "<!-- results:end -->"
MB = 1e6

# Table rows in run.sh's order: name, what it reads.
INPUTS = {
    "inic, UTF-16LE, 1 thread": "utf16le",
    "inic, UTF-16LE, 2 threads": "utf16le",
    "inic, UTF-16LE, 4 threads": "utf16le",
    "inic, UTF-8, 1 thread": "utf8",
    "inic, UTF-8, 4 threads": "utf8",
    "inic, ASCII, 4 threads": "ascii",
    "inih": "utf8",
    "SimpleIni": "utf8",
    "SimpleIni, UTF-16": "utf8",
    "Python configparser": "utf8",
    "msgfmt": "po",
    "cp": "utf16le",
    "cat": "utf16le",
}
INPUT_LABEL = {"utf16le": "UTF-16LE", "utf8": "UTF-8", "ascii": "ASCII", "po": ".po"}


def load(path):
    with open(path) as f:
        return json.load(f)


def by_name(hyperfine):
    return {r["command"]: r for r in hyperfine["results"]}


def micro_median(micro, name):
    """Median real time in seconds of a benchmark run with repetitions."""
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    for b in micro["benchmarks"]:
        if b.get("run_name") == name and b.get("aggregate_name") == "median":
            return b["real_time"] * scale[b["time_unit"]]
    for b in micro["benchmarks"]:  # a run without repetitions
        if b["name"] == name:
            return b["real_time"] * scale[b["time_unit"]]
    sys.exit(f"benchmark {name} missing from the microbenchmark results")


def check_counts(results_dir, names, manifest):
    """Every peer must have kept every section and key; inic must report its compile."""
    problems = []
    for i, name in enumerate(names):
        path = os.path.join(results_dir, f"stdout-{i}.txt")
        if not os.path.exists(path):
            continue
        text = open(path, encoding="utf-8", errors="replace").read()
        m = re.search(r"(\d+) sections, (\d+) keys", text)
        if m:
            got = (int(m.group(1)), int(m.group(2)))
            if got != (manifest["sections"], manifest["keys"]):
                problems.append(f"{name} kept {got[0]} sections and {got[1]} keys")
        elif name.startswith("inic") and "Compiled from" not in text:
            problems.append(f"{name} did not compile: {text.strip()[:200]}")
    return problems


def fmt_s(seconds):
    return f"{seconds:.3f}" if seconds < 10 else f"{seconds:.2f}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--results", required=True)
    ap.add_argument("--manifest", required=True)
    ap.add_argument("--small-manifest", required=True)
    ap.add_argument("--machine", required=True)
    ap.add_argument("--revision", default="unknown")
    ap.add_argument("--runs", type=int, required=True)
    ap.add_argument("--small-runs", type=int, required=True)
    ap.add_argument("--readme")
    ap.add_argument("--no-readme", action="store_true")
    args = ap.parse_args()

    manifest = load(args.manifest)
    small_manifest = load(args.small_manifest)
    times = by_name(load(os.path.join(args.results, "hyperfine.json")))
    small = by_name(load(os.path.join(args.results, "small.json")))
    micro = load(os.path.join(args.results, "micro.json"))
    peak = {}
    with open(os.path.join(args.results, "memory.tsv")) as f:
        for line in f:
            name, kib = line.rstrip("\n").split("\t")
            peak[name] = int(kib) * 1024

    names = [n for n in INPUTS if n in times]
    problems = check_counts(args.results, list(INPUTS), manifest)
    files = manifest["files"]
    utf16_bytes = files["utf16le"]["bytes"]

    inih = times["inih"]["median"]
    cp = times["cp"]["median"]
    lines = []
    when = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
    lines.append(f"Measured {when} on {args.machine}; revision {args.revision}.")
    lines.append("")
    lines.append(
        f"Input: `lang-large`, {manifest['sections']:,} sections and {manifest['keys']:,} keys "
        f"(seed {manifest['seed']}); UTF-16LE {files['utf16le']['bytes'] / MB:.1f} MB, "
        f"UTF-8 {files['utf8']['bytes'] / MB:.1f} MB, ASCII {files['ascii']['bytes'] / MB:.1f} MB, "
        f".po {files['po']['bytes'] / MB:.1f} MB. Median of {args.runs} runs with a warm cache, "
        f"all in one run of `run.sh`; a ratio is the tool's time divided by inih's or cp's. "
        f"\"1 thread\", \"2 threads\" and \"4 threads\" run inic under `taskset` on as many "
        f"cores.")
    lines.append("")
    lines.append("| Tool | Input | Time (s) | ± (s) | ÷ inih | ÷ cp | Peak memory (MB) |")
    lines.append("|---|---|--:|--:|--:|--:|--:|")
    for name in names:
        r = times[name]
        t = r["median"]
        mem = f"{peak[name] / MB:.1f}" if name in peak else "n/a"
        lines.append(
            f"| {name} | {INPUT_LABEL[INPUTS[name]]} | {fmt_s(t)} | {r['stddev'] or 0:.3f} "
            f"| {t / inih:.2f} | {t / cp:.2f} | {mem} |")
    small_cpu = {name: r["user"] + r["system"] for name, r in small.items()}
    lines.append(
        "| 50 KB file, process time (user + sys, mean of "
        f"{args.small_runs}): "
        + ", ".join(f"{name} {cpu * 1e3:.2f} ms" for name, cpu in small_cpu.items())
        + " | | | | | | |")
    lines.append("")

    open_s = micro_median(micro, "Open/large/utf16le")
    load_s = micro_median(micro, "LoadBinary/large")
    t16_4 = times["inic, UTF-16LE, 4 threads"]["median"]
    t16_1 = times["inic, UTF-16LE, 1 thread"]["median"]
    t16_2 = times["inic, UTF-16LE, 2 threads"]["median"]
    t8_4 = times["inic, UTF-8, 4 threads"]["median"]
    checks = [
        ("Compile from UTF-16LE, 4 threads ≤ inih ÷ 4", f"{fmt_s(t16_4)} s",
         f"{fmt_s(inih / 4)} s", t16_4 <= inih / 4),
        ("Compile from UTF-16LE, 1 thread ≤ inih ÷ 2", f"{fmt_s(t16_1)} s",
         f"{fmt_s(inih / 2)} s", t16_1 <= inih / 2),
        ("Compile from UTF-16LE, 2 threads ≤ 1 thread", f"{fmt_s(t16_2)} s", f"{fmt_s(t16_1)} s",
         t16_2 <= t16_1),
        ("Compile from UTF-8, 4 threads ≤ inih ÷ 3", f"{fmt_s(t8_4)} s", f"{fmt_s(inih / 3)} s",
         t8_4 <= inih / 3),
        ("`LoadBinary` ≤ `Open` of the UTF-16LE text ÷ 3 (library, median of 5)",
         f"{load_s * 1e3:.1f} ms", f"{open_s / 3 * 1e3:.1f} ms (Open {open_s * 1e3:.1f} ms)",
         load_s <= open_s / 3),
    ]
    for name in INPUTS:
        if name.startswith("inic") and name in peak:
            checks.append((f"Peak memory of the compile ({name[6:]}) ≤ 2.2 × UTF-16LE input",
                           f"{peak[name] / MB:.1f} MB", f"{2.2 * utf16_bytes / MB:.1f} MB",
                           peak[name] <= 2.2 * utf16_bytes))
    cp_small = small_cpu.get("cp")
    for name, cpu in small_cpu.items():
        if not name.startswith("inic") or cp_small is None:
            continue
        enc = name[6:]
        size = small_manifest["files"][{"UTF-16LE": "utf16le", "UTF-8": "utf8",
                                        "ASCII": "ascii"}[enc]]["bytes"]
        checks.append((f"{size / 1e3:.0f} KB file ({enc}): process time ≤ cp's "
                       f"(user + sys, mean of {args.small_runs})",
                       f"{cpu * 1e3:.2f} ms (wall {small[name]['mean'] * 1e3:.2f} ms)",
                       f"{cp_small * 1e3:.2f} ms", cpu <= cp_small))
    if os.path.exists(os.path.join(args.results, "strings_start.json")):
        checks += strings_report.checks(args.results)
    lines.append("| Target | Measured | Limit | Met |")
    lines.append("|---|--:|--:|:-:|")
    for target, measured, limit, ok in checks:
        lines.append(f"| {target} | {measured} | {limit} | {'yes' if ok else '**no**'} |")
    if problems:
        lines.append("")
        lines.append("Sanity checks failed: " + "; ".join(problems) + ".")
    text = "\n".join(lines) + "\n"
    print(text)

    if args.readme and not args.no_readme:
        readme = open(args.readme, encoding="utf-8").read() if os.path.exists(args.readme) else ""
        block = f"{BEGIN}\n{text}{END}"
        if BEGIN in readme and END in readme:
            head, rest = readme.split(BEGIN, 1)
            readme = head + block + rest.split(END, 1)[1]
        else:
            readme = readme.rstrip("\n") + "\n\n## Results\n\n" + block + "\n"
        with open(args.readme, "w", encoding="utf-8") as f:
            f.write(readme)
        print(f"written into {args.readme}")
    if problems:
        sys.exit("sanity checks failed")


if __name__ == "__main__":
    main()
