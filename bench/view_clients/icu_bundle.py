#!/usr/bin/env python3
"""Writes the strings of a compiled document file as genrb input: a table of section tables.

icu_bundle.py FILE.bin OUT.txt NAME
"""
import struct
import sys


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
    source, target, name = sys.argv[1:4]
    with open(source, "rb") as f:
        data = f.read()
    with open(target, "w", encoding="utf-8") as out:
        out.write("\ufeff%s:table(nofallback) {\n" % name)
        for section, keys in strings(data):
            out.write("  %s {\n" % quoted(section))
            for key, value in keys:
                out.write("    %s { %s }\n" % (quoted(key), quoted(value)))
            out.write("  }\n")
        out.write("}\n")


if __name__ == "__main__":
    main()
