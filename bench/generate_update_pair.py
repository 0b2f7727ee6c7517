#!/usr/bin/env python3
"""Seeded generator of a source language file and its translation, for timing inic-update.

From the sections and keys of generate_language_file.py's file of the chosen size it writes, into
the output directory (the INI files UTF-8 with a byte order mark and CR LF line ends, the PO files
UTF-8 without a mark):
  update-<size>.en.ini       the source
  update-<size>.old.ini      the source as it was: 1 % of its values different
  update-<size>.de.ini       the translation: every value changed, 1 % of the keys missing,
                             10 % of them untranslated (empty)
  update-<size>.en.pot       the source as a PO template: msgctxt = key, msgid = the source text
  update-<size>.de.po        the translation as PO: the same entries, msgstr = its value ("" for
                             an untranslated one), the missing keys left out
Output is the same for the same seed.
"""

import argparse
import os
import random

import generate_language_file as g


def entries(size_name, seed):
    """The sections of the generated file, each with its keys and values, in order."""
    rng = random.Random(f"inic-bench:{seed}:{size_name}")
    names = g.section_names(rng)
    units = 1
    out = []
    while units * 2 < g.SIZES[size_name]:
        section = next(names)
        keys = []
        units += len(section) + 4
        for key in g.section_keys(rng, section):
            value = g.make_value(rng)
            sep = " = " if rng.random() < 0.2 else "="
            keys.append((key, value))
            units += len(key) + len(sep) + len(value) + 2
        units += 2
        out.append((section, keys))
    return out


def translated(rng, value):
    """Another text of about the same length, as a translation is."""
    words = value.split(" ")
    rng.shuffle(words)
    text = " ".join(words)
    return ("\u00bb" + text + "\u00ab")[: max(len(value), 2)]


def po_quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write(path, text, encoding="utf-8-sig"):
    with open(path + ".tmp", "w", encoding=encoding, newline="") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--out", default=os.path.join(here, "data"))
    ap.add_argument("--size", default="medium", choices=list(g.SIZES))
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    rng = random.Random(f"inic-update-bench:{args.seed}:{args.size}")
    en, old, de = [], [], []
    pot = [g.PO_HEADER]
    po = [g.PO_HEADER]
    keys = missing = untranslated = 0
    for section, pairs in entries(args.size, args.seed):
        header = f"[{section}]\r\n"
        en.append(header)
        old.append(header)
        de.append(header)
        for key, value in pairs:
            keys += 1
            en.append(f"{key}={value}\r\n")
            old.append(f"{key}={value if rng.random() >= 0.01 else value + ' (old)'}\r\n")
            entry = f"msgctxt {po_quote(key)}\nmsgid {po_quote(value)}\n"
            pot.append(entry + 'msgstr ""\n\n')
            r = rng.random()
            if r < 0.01:
                missing += 1
                continue
            text = "" if r < 0.11 else translated(rng, value)
            untranslated += text == ""
            de.append(f"{key}={text}\r\n")
            po.append(entry + f"msgstr {po_quote(text)}\n\n")
        for part in (en, old, de):
            part.append("\r\n")
    base = os.path.join(args.out, f"update-{args.size}")
    write(base + ".en.ini", "".join(en))
    write(base + ".old.ini", "".join(old))
    write(base + ".de.ini", "".join(de))
    write(base + ".en.pot", "".join(pot), "utf-8")
    write(base + ".de.po", "".join(po), "utf-8")
    print(f"{args.size}: {keys:,} keys, {missing:,} missing from the translation, "
          f"{untranslated:,} untranslated")


if __name__ == "__main__":
    main()
