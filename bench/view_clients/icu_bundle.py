#!/usr/bin/env python3
"""Writes the strings of a compiled document file as genrb input: a table of section tables.

icu_bundle.py FILE.bin OUT.txt NAME [--fallback] [--message SECTION KEY VALUE]...

NAME is the bundle's name; with --fallback it is a locale's bundle that falls back to its parent
(de_AT to de to root), as ures_open finds them. The --message strings make up their sections,
which replace the file's sections of those names: a MessageFormat pattern in place of a plural
message's keys (Files[one], ...), whose brackets ICU's keys may not hold.
"""
import argparse
import struct


def strings(data):
    at = 0

    def number():
        nonlocal at
        (value,) = struct.unpack_from("<I", data, at)
        at += 4
        return value

    def text():
        nonlocal at
        units = number()
        value = data[at:at + 2 * units].decode("utf-16-le", "surrogatepass")
        at += 2 * units
        return value

    for _ in range(number()):
        number()
        section = text()
        text()
        keys = []
        for _ in range(number()):
            number()
            keys.append((text(), text()))
        yield section, keys


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("source")
    ap.add_argument("target")
    ap.add_argument("name")
    ap.add_argument("--fallback", action="store_true")
    ap.add_argument("--message", nargs=3, action="append", default=[])
    args = ap.parse_args()
    with open(args.source, "rb") as f:
        data = f.read()
    sections = list(strings(data))
    added = {}
    for section, key, value in args.message:
        added.setdefault(section, []).append((key, value))
    sections = [(s, keys) for s, keys in sections if s not in added] + list(added.items())
    with open(args.target, "w", encoding="utf-8") as out:
        kind = "table" if args.fallback else "table(nofallback)"
        out.write("\ufeff%s:%s {\n" % (args.name, kind))
        for section, keys in sections:
            out.write("  %s {\n" % quoted(section))
            for key, value in keys:
                out.write("    %s { %s }\n" % (quoted(key), quoted(value)))
            out.write("  }\n")
        out.write("}\n")


if __name__ == "__main__":
    main()
