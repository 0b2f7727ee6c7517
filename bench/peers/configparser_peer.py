#!/usr/bin/env python3
"""Python configparser peer: reads a UTF-8 INI file, interpolation off, names kept as written."""
import configparser
import sys

if len(sys.argv) < 2:
    sys.exit(f"usage: {sys.argv[0]} FILE.ini")
document = configparser.ConfigParser(interpolation=None)
document.optionxform = str
with open(sys.argv[1], encoding="utf-8-sig") as f:
    document.read_file(f)
sections = document.sections()
keys = sum(len(document[s]) for s in sections)
print(f"configparser: {len(sections)} sections, {keys} keys")
