#!/usr/bin/env python3
"""Runs commands in turn, one run of each per round, and prints each one's median wall time,
process time (user + sys; its mean too, since the kernel counts it in ticks) and peak
resident set (which on Linux also counts this script's copy before the exec: a floor of ~15 MB). Rounds rather than one command's runs in a row,
so that a change in the machine's load falls on every command alike.

Usage: interleave.py ROUNDS [--warmup N] [--json FILE] NAME=COMMAND ...
A command is split on spaces (no shell); its output goes to /dev/null.
"""
import argparse
import json
import os
import statistics
import subprocess
import time


def run(argv):
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        raise SystemExit(f"{' '.join(argv)} failed with status {status}")
    return wall, usage.ru_utime, usage.ru_stime, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("rounds", type=int)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--json")
    parser.add_argument("commands", nargs="+")
    args = parser.parse_args()
    named = [c.split("=", 1) for c in args.commands]
    for _ in range(args.warmup):
        for _, command in named:
            run(command.split())
    results = {name: [] for name, _ in named}
    for _ in range(args.rounds):
        for name, command in named:
            results[name].append(run(command.split()))
    rows = {}
    for name, samples in results.items():
        walls, users, syss, peaks = zip(*samples)
        cpus = [u + s for u, s in zip(users, syss)]
        rows[name] = {
            "wall_median": statistics.median(walls),
            "wall_min": min(walls),
            "wall_max": max(walls),
            "cpu_median": statistics.median(cpus),
            "cpu_mean": statistics.mean(cpus),
            "user_median": statistics.median(users),
            "sys_median": statistics.median(syss),
            "peak_kb_median": statistics.median(peaks),
            "peak_kb_max": max(peaks),
        }
        r = rows[name]
        print(f"{name:32} wall {r['wall_median'] * 1e3:9.2f} ms ({r['wall_min'] * 1e3:.2f}"
              f"-{r['wall_max'] * 1e3:.2f})  user+sys {r['cpu_median'] * 1e3:9.2f} ms"
              f" (sys {r['sys_median'] * 1e3:.1f}, mean {r['cpu_mean'] * 1e3:.2f})  peak {r['peak_kb_median']:.0f} KB (max {r['peak_kb_max']})")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"load": open("/proc/loadavg").read().split()[:3], "rows": rows}, f, indent=1)


if __name__ == "__main__":
    main()
