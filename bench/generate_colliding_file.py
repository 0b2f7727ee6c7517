#!/usr/bin/env python3
"""Generator of INI files whose keys or section names collide under FNV-1, with normal twins.

The hash of every key and name is 32-bit FNV-1 over UTF-16 units: multiply, then XOR the unit.
The last unit therefore sets the low 16 bits of the hash outright, and the last two units can
set all 32 of them. Each name here is a distinct 4-unit ASCII prefix followed by one or two
units chosen that way, so that all names share the low 16 bits of their hash (--bits 16), or the
whole hash (--bits 32). A twin has the same prefixes with the last units drawn at random from
the same range, so it has the same shape and size but ordinary hashes.

Writes, into the output directory (UTF-16LE with a byte order mark, CR LF line ends):
  collide<bits>-keys.utf16le.ini       one section [s] of --keys lines "<name>=v"
  collide<bits>-sections.utf16le.ini   --sections sections "[<name>]", each with the line "k=v"
  twin<bits>-keys.utf16le.ini, twin<bits>-sections.utf16le.ini   their twins
The same arguments give the same bytes.
"""

import argparse
import bisect
import os
import random
import sys

FNV_OFFSET = 0x811C9DC5
FNV_PRIME = 16777619
MASK32 = 0xFFFFFFFF
PREFIX_ALPHABET = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
# The colliding hash: any value will do.
TARGET = 0x5EED1234


def fnv1(units, h=FNV_OFFSET):
    for u in units:
        h = ((h * FNV_PRIME) & MASK32) ^ u
    return h


def allowed(u):
    """A unit that stands for itself in a name: not ASCII (no bracket, equals sign, space, line
    end or NUL), not a surrogate, not a noncharacter."""
    return 0x100 <= u < 0xD800 or 0xE000 <= u < 0xFFFE


def prefixes():
    """Distinct 4-unit ASCII prefixes in a fixed order."""
    n = len(PREFIX_ALPHABET)
    for i in range(n**4):
        digits = []
        for _ in range(4):
            i, d = divmod(i, n)
            digits.append(ord(PREFIX_ALPHABET[d]))
        yield digits


def tail16(h):
    """The unit after a prefix of hash h that makes the low 16 bits TARGET's, or None."""
    u = (((h * FNV_PRIME) & MASK32) ^ TARGET) & 0xFFFF
    return [u] if allowed(u) else None


class Tail32:
    """The two units after a prefix that make the whole hash TARGET.

    With A = h * p, the two units give y = (A ^ u1) * p and then y ^ u2. u2 sets the low half,
    so the high half of y must be TARGET's. A ^ u1 is A's high half with any low half x, so
    y = B + x * p with B = (A's high half) * p: a table of x * p for every x, sorted, tells
    which x land y in the one range of 65536 values that has the right high half.
    """

    def __init__(self):
        self.products = sorted(((x * FNV_PRIME) & MASK32, x) for x in range(0x10000))
        self.keys = [v for v, _ in self.products]

    def __call__(self, h):
        a = (h * FNV_PRIME) & MASK32
        b = ((a & 0xFFFF0000) * FNV_PRIME) & MASK32
        low = ((TARGET & 0xFFFF0000) - b) & MASK32
        ranges = [(low, min(low + 0x10000, 1 << 32))]
        if low + 0x10000 > 1 << 32:
            ranges.append((0, (low + 0x10000) & MASK32))
        for first, end in ranges:
            for i in range(bisect.bisect_left(self.keys, first), len(self.keys)):
                value, x = self.products[i]
                if value >= end:
                    break
                y = (b + value) & MASK32
                u1 = x ^ (a & 0xFFFF)
                u2 = (y & 0xFFFF) ^ (TARGET & 0xFFFF)
                if allowed(u1) and allowed(u2):
                    return [u1, u2]
        return None


def names(count, bits, rng):
    """count colliding names and their twins, as lists of units."""
    tail = tail16 if bits == 16 else Tail32()
    mask = (1 << bits) - 1
    colliding, twins = [], []
    for prefix in prefixes():
        if len(colliding) == count:
            break
        forced = tail(fnv1(prefix))
        if forced is None:
            continue
        name = prefix + forced
        assert fnv1(name) & mask == TARGET & mask
        colliding.append(name)
        twin = prefix[:]
        while len(twin) < len(name):
            u = rng.randrange(0x100, 0xFFFE)
            if allowed(u):
                twin.append(u)
        twins.append(twin)
    if len(colliding) < count:
        sys.exit(f"only {len(colliding)} prefixes give {bits}-bit collisions")
    return colliding, twins


def text(lines):
    return "\ufeff" + "".join(line + "\r\n" for line in lines)


def units_to_str(units):
    return "".join(map(chr, units))


def write(path, content):
    with open(path, "wb") as f:
        f.write(content.encode("utf-16-le"))
    print(f"{path}: {os.path.getsize(path):,} bytes")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(here, "data"))
    ap.add_argument("--keys", type=int, default=200_000)
    ap.add_argument("--sections", type=int, default=100_000)
    ap.add_argument("--bits", type=int, choices=(16, 32), action="append",
                    help="bits of the hash that collide (default: both 16 and 32)")
    ap.add_argument("--seed", type=int, default=7, help="seed of the twins' random units")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for bits in args.bits or (16, 32):
        rng = random.Random(args.seed)
        colliding, twins = names(max(args.keys, args.sections), bits, rng)
        for kind, chosen in (("collide", colliding), ("twin", twins)):
            keys = (units_to_str(n) + "=v" for n in chosen[: args.keys])
            write(os.path.join(args.out, f"{kind}{bits}-keys.utf16le.ini"), text(["[s]", *keys]))
            sections = []
            for n in chosen[: args.sections]:
                sections += ["[" + units_to_str(n) + "]", "k=v"]
            write(os.path.join(args.out, f"{kind}{bits}-sections.utf16le.ini"), text(sections))


if __name__ == "__main__":
    main()
