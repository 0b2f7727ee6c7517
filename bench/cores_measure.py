#!/usr/bin/env python3
"""The measuring half of bench/cores_run.sh, which builds the two revisions and the data and
passes them here as environment variables (see there). Each group of commands runs in rounds,
one run of each command per round in turn, so that a change in the machine's load falls on every
command alike; the medians (process times of short runs: means, since the kernel counts them in
ticks) go into one table of measured against target, and all samples into OUT/cores.json.
"""
import json
import os
import statistics
import subprocess
import sys
import time

env = os.environ
ROUNDS = int(env["ROUNDS"])
START_ROUNDS = int(env["START_ROUNDS"])
SMALL_ROUNDS = int(env["SMALL_ROUNDS"])
CORES = env["CORES"]
CORE = env["CORE"]
DATA, OUT, TMPFS, DISK = env["DATA"], env["OUT"], env["TMPFS"], env["DISK"]
BUILDS = {"base": env["BASE_BUILD"], "new": env["NEW_BUILD"]}
LABEL = {"base": env["BASE_LABEL"], "new": env["NEW_LABEL"]}
samples = {}


def run(argv, ok=(0,), pin=None, before=None, environ=None):
    """Wall (s), user + sys (s) and peak resident set (KB) of one run."""
    if before:
        before()
    if pin:
        argv = ["taskset", "-c", pin] + argv
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             env=environ)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code not in ok:
        raise SystemExit(f"{' '.join(argv)} failed with status {code}")
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime, "peak": usage.ru_maxrss}


def rounds(group, count, commands, warmup=1):
    """commands: name -> keyword arguments of run. Keeps every sample under samples[group]."""
    for _ in range(warmup):
        for command in commands.values():
            run(**command)
    got = {name: [] for name in commands}
    for _ in range(count):
        for name, command in commands.items():
            got[name].append(run(**command))
    samples[group] = got
    return got


def med(got, name, field):
    return statistics.median(s[field] for s in got[name])


def mean(got, name, field):
    return statistics.mean(s[field] for s in got[name])


def remove(*paths):
    def go():
        for p in paths:
            try:
                os.remove(p)
            except FileNotFoundError:
                pass
    return go


rows = []  # (measure, base, new, target, met)


def row(measure, base, new, limit, unit="", fmt="%.2f"):
    shown = lambda v: "" if v is None else (fmt % v) + unit
    met = "" if limit is None or new is None else ("yes" if new <= limit else "**no**")
    rows.append((measure, shown(base), shown(new), "" if limit is None else "≤ " + shown(limit), met))
    print(f"  {measure}: base {shown(base)}, new {shown(new)}", flush=True)


def inic(which):
    return BUILDS[which] + "/driver/inic"


def compile_group():
    print("== 100 MB UTF-16LE compile", flush=True)
    source = f"{DATA}/lang-large.utf16le.ini"
    size_kb = os.path.getsize(source) / 1024
    t_out, d_out = f"{TMPFS}/compiled.bin", f"{DISK}/compiled.bin"
    t_copy, d_copy = f"{TMPFS}/copy.ini", f"{DISK}/copy.ini"
    commands = {}
    for w in BUILDS:
        commands[f"{w} 8 cores tmpfs"] = dict(argv=[inic(w), source, t_out], pin=CORES,
                                             before=remove(t_out))
        commands[f"{w} 1 core tmpfs"] = dict(argv=[inic(w), source, t_out], pin=CORE,
                                            before=remove(t_out))
        commands[f"{w} 8 cores disk"] = dict(argv=[inic(w), source, d_out], pin=CORES,
                                            before=remove(d_out))
    commands["cp tmpfs"] = dict(argv=["cp", source, t_copy], pin=CORE, before=remove(t_copy))
    commands["dd disk"] = dict(argv=["dd", f"if={source}", f"of={d_copy}", "bs=4M",
                                     "conv=fsync", "status=none"], pin=CORE, before=remove(d_copy))
    got = rounds("compile", ROUNDS, commands)
    remove(t_out, d_out, t_copy, d_copy)()
    cp, dd = med(got, "cp tmpfs", "wall"), med(got, "dd disk", "wall")
    ratio = {}
    for w in BUILDS:
        ratio[w] = (
            med(got, f"{w} 8 cores tmpfs", "cpu") / med(got, f"{w} 1 core tmpfs", "cpu"),
            med(got, f"{w} 8 cores tmpfs", "wall") / cp,
            med(got, f"{w} 8 cores disk", "wall") / dd,
            med(got, f"{w} 8 cores tmpfs", "peak") / size_kb)
        print(f"  {w}: 8 cores tmpfs {med(got, f'{w} 8 cores tmpfs', 'wall') * 1e3:.0f} ms wall, "
              f"{med(got, f'{w} 8 cores tmpfs', 'cpu') * 1e3:.0f} ms CPU; 1 core "
              f"{med(got, f'{w} 1 core tmpfs', 'cpu') * 1e3:.0f} ms CPU; disk "
              f"{med(got, f'{w} 8 cores disk', 'wall') * 1e3:.0f} ms wall", flush=True)
    print(f"  cp to tmpfs {cp * 1e3:.0f} ms, dd conv=fsync {dd * 1e3:.0f} ms", flush=True)
    names = ("100 MB compile, 8 cores: CPU ÷ 1-core CPU", "100 MB compile, 8 cores: wall to tmpfs ÷ cp",
             "100 MB compile, 8 cores: wall to disk ÷ dd conv=fsync",
             "100 MB compile, 8 cores: peak ÷ input")
    for i, (name, limit) in enumerate(zip(names, (1.3, 2.0, 1.3, 2.3))):
        row(name, ratio["base"][i], ratio["new"][i], limit, "×")
    return {w: med(got, f"{w} 8 cores tmpfs", "wall") for w in BUILDS}


def start_group():
    print("== application start, 47,636 keys", flush=True)
    compiled, chain = f"{OUT}/lang-medium.bin", f"{OUT}/catalog"
    section, key = env["MIDDLE_SECTION"], env["MIDDLE_KEY"]
    new_bench = BUILDS["new"] + "/bench"
    commands = {
        "empty C++": dict(argv=[new_bench + "/inic_empty_client", compiled, section, key], pin=CORE),
        "ICU": dict(argv=[f"{OUT}/icu/icu_client", f"{OUT}/icu", "lang", section, key], pin=CORE),
        "gettext": dict(argv=[new_bench + "/inic_gettext_client", f"{OUT}/mo", "lang", section, key],
                        pin=CORE, environ=dict(env, LANGUAGE="de", LC_ALL="C.UTF-8")),
    }
    for w in BUILDS:
        bench = BUILDS[w] + "/bench"
        commands[f"{w} view"] = dict(argv=[bench + "/inic_view_client", compiled, section, key,
                                           "map"], pin=CORE)
        commands[f"{w} catalog"] = dict(argv=[bench + "/inic_catalog_client",
                                              chain + "/strings_{locale}.bin", section, key, "map",
                                              "de_AT", "de", "en"], pin=CORE)
    got = rounds("start", START_ROUNDS, commands, warmup=10)
    cpu = {name: mean(got, name, "cpu") * 1e3 for name in commands}
    for name in commands:
        print(f"  {name}: {cpu[name]:.2f} ms CPU (mean), {med(got, name, 'wall') * 1e3:.2f} ms wall",
              flush=True)
    row("App start, view mapped: CPU above the empty C++ program", cpu["base view"] - cpu["empty C++"],
        cpu["new view"] - cpu["empty C++"], 0.6, " ms")
    row("App start, view mapped ÷ ICU's client", cpu["base view"] / cpu["ICU"],
        cpu["new view"] / cpu["ICU"], 1.2, "×")
    row("App start, three-member catalog ÷ the view", cpu["base catalog"] / cpu["base view"],
        cpu["new catalog"] / cpu["new view"], 1.3, "×")


def lookup_group():
    print("== lookups, 1M names, UTF-8", flush=True)
    commands = {w: dict(argv=[f"{OUT}/lookup-{w}", f"{OUT}/lang-medium.bin", f"{OUT}/medium-keys.txt",
                              f"{OUT}/catalog"], pin=CORE) for w in BUILDS}
    figures = {w: [] for w in BUILDS}
    for _ in range(ROUNDS):
        for w, command in commands.items():
            line = subprocess.run(["taskset", "-c", command["pin"]] + command["argv"], check=True,
                                  capture_output=True, text=True).stdout.split()
            figures[w].append([float(v) for v in line[:4]])
    samples["lookups"] = figures
    m = {w: [statistics.median(r[i] for r in figures[w]) for i in range(4)] for w in BUILDS}
    for w in BUILDS:
        print(f"  {w}: view hit {m[w][0]:.0f} ns, miss {m[w][1]:.0f} ns; catalog hit "
              f"{m[w][2]:.0f} ns, miss {m[w][3]:.0f} ns", flush=True)
    row("Lookups: view hit ÷ the base's", 1.0, m["new"][0] / m["base"][0], 0.8, "×")
    row("Lookups: view miss ÷ the base's", 1.0, m["new"][1] / m["base"][1], 0.8, "×")
    row("Lookups: catalog hit (first member answers) ÷ view hit", m["base"][2] / m["base"][0],
        m["new"][2] / m["new"][0], 1.3, "×")
    row("Lookups: catalog miss ÷ view miss", m["base"][3] / m["base"][1],
        m["new"][3] / m["new"][1], 2.0, "×")


def check_group():
    print("== inic-check --reference on the pair", flush=True)
    en, de = env["PAIR_EN"], env["PAIR_DE"]
    out = f"{TMPFS}/translation.bin"
    commands = {}
    for w in BUILDS:
        commands[f"{w} compile"] = dict(argv=[inic(w), de, out], pin=CORES, before=remove(out))
        # Findings (missing and untranslated keys) are warnings: status 0, or 1 where a revision
        # reports them so.
        commands[f"{w} check"] = dict(argv=[BUILDS[w] + "/driver/inic-check", "--reference", en,
                                            de], pin=CORES, ok=(0, 1))
    got = rounds("check", ROUNDS, commands)
    remove(out)()
    ratio = {}
    for w in BUILDS:
        ratio[w] = (med(got, f"{w} check", "wall") / med(got, f"{w} compile", "wall"),
                    med(got, f"{w} check", "peak") / med(got, f"{w} compile", "peak"))
        print(f"  {w}: check {med(got, f'{w} check', 'wall') * 1e3:.0f} ms, "
              f"{med(got, f'{w} check', 'peak') / 1024:.0f} MB; compile "
              f"{med(got, f'{w} compile', 'wall') * 1e3:.0f} ms, "
              f"{med(got, f'{w} compile', 'peak') / 1024:.0f} MB", flush=True)
    row("inic-check --reference, 8 cores: wall ÷ the compile's", ratio["base"][0], ratio["new"][0],
        2.0, "×")
    row("inic-check --reference, 8 cores: peak ÷ the compile's", ratio["base"][1], ratio["new"][1],
        2.0, "×")


def languages_group():
    print("== a build of 30 languages, with and without CHECK", flush=True)
    commands = {}
    for w in BUILDS:
        for kind in ("compile", "check"):
            directory = f"{OUT}/thirty-{w}-{kind}"
            clean = lambda d=directory: subprocess.run(["ninja", "-C", d, "-t", "clean"],
                                                       check=True, capture_output=True)
            commands[f"{w} {kind}"] = dict(argv=["ninja", "-C", directory, "-j", env["BUILD_JOBS"]],
                                           pin=CORES, before=clean)
    got = rounds("thirty", ROUNDS, commands)
    ratio = {}
    for w in BUILDS:
        c, k = med(got, f"{w} compile", "cpu"), med(got, f"{w} check", "cpu")
        ratio[w] = k / c
        print(f"  {w}: CPU {c * 1e3:.0f} ms compile alone, {k * 1e3:.0f} ms with CHECK "
              f"(wall {med(got, f'{w} compile', 'wall') * 1e3:.0f} / "
              f"{med(got, f'{w} check', 'wall') * 1e3:.0f} ms)", flush=True)
    row("30 languages: build CPU with CHECK ÷ without", ratio["base"], ratio["new"], 2.0, "×")


def small_group():
    print("== 50 KB compile against cp", flush=True)
    source = f"{DATA}/lang-small.utf16le.ini"
    out, copy = f"{TMPFS}/small.bin", f"{TMPFS}/small-copy.ini"
    commands = {w: dict(argv=[inic(w), source, out], pin=CORE, before=remove(out)) for w in BUILDS}
    commands["cp"] = dict(argv=["cp", source, copy], pin=CORE, before=remove(copy))
    got = rounds("small", SMALL_ROUNDS, commands, warmup=10)
    cp = mean(got, "cp", "cpu")
    for name in commands:
        print(f"  {name}: {mean(got, name, 'cpu') * 1e3:.2f} ms CPU (mean), "
              f"{med(got, name, 'wall') * 1e3:.2f} ms wall", flush=True)
    row("50 KB compile: process time ÷ cp's", mean(got, "base", "cpu") / cp,
        mean(got, "new", "cpu") / cp, 1.0, "×")


def runtime_group():
    print("== the C++ runtime linked statically or shared (current build)", flush=True)
    compiled, section, key = f"{OUT}/lang-medium.bin", env["MIDDLE_SECTION"], env["MIDDLE_KEY"]
    source, out = f"{DATA}/lang-small.utf16le.ini", f"{TMPFS}/small.bin"
    b = BUILDS["new"]
    commands = {}
    for kind, suffix in (("static", ""), ("shared", "_shared_runtime")):
        commands[f"empty, {kind}"] = dict(argv=[f"{b}/bench/inic_empty_client{suffix}"], pin=CORE)
        commands[f"view, {kind}"] = dict(argv=[f"{b}/bench/inic_view_client{suffix}", compiled,
                                               section, key, "map"], pin=CORE)
    commands["inic 50 KB, static"] = dict(argv=[inic("new"), source, out], pin=CORE,
                                          before=remove(out))
    commands["inic 50 KB, shared"] = dict(argv=[f"{b}/bench/inic_shared_runtime", source, out],
                                          pin=CORE, before=remove(out))
    got = rounds("runtime", START_ROUNDS, commands, warmup=10)
    for name in commands:
        print(f"  {name}: {mean(got, name, 'cpu') * 1e3:.2f} ms CPU (mean), "
              f"{med(got, name, 'wall') * 1e3:.2f} ms wall", flush=True)
    for what in ("empty", "view", "inic 50 KB"):
        saved = mean(got, f"{what}, shared", "cpu") - mean(got, f"{what}, static", "cpu")
        row(f"Static C++ runtime: CPU saved at start, {what}", None, saved * 1e3, None, " ms")


GROUPS = {"compile": compile_group, "start": start_group, "lookups": lookup_group,
          "check": check_group, "languages": languages_group, "small": small_group,
          "runtime": runtime_group}


def main():
    chosen = env.get("ONLY", " ".join(GROUPS)).split()
    for name in chosen:
        GROUPS[name]()
    load = open("/proc/loadavg").read().split()[:3]
    print()
    print(f"Base {LABEL['base']}, new {LABEL['new']}; {ROUNDS} rounds ({START_ROUNDS} for the "
          f"starts, {SMALL_ROUNDS} for the 50 KB file), cores {CORES} (one-core runs on {CORE}); "
          f"load average {' '.join(load)} at the end.")
    print()
    print("| Measure | base | new | target | new meets it |")
    print("|---|--:|--:|--:|:-:|")
    for r in rows:
        print("| " + " | ".join(r) + " |")
    with open(f"{OUT}/cores.json", "w") as f:
        json.dump({"load": load, "labels": LABEL, "rows": rows, "samples": samples}, f)


if __name__ == "__main__":
    sys.exit(main())
