#!/usr/bin/env python3
"""Fails on any external name a library of ours defines outside inic:: and kel::, other than the
document's global types and their members.

  own_names.py LIBRARY...   (an archive .a, or a shared library whose exports are read)

Names are judged by their mangled form, by the scope they are declared in: the instantiations of
the standard library's and {fmt}'s templates that a static library carries belong to them, while
the type information, virtual tables, guard variables, thunks and local statics of our entities
are ours wherever they sit. A name without C++ mangling is ours (C linkage) unless the compiler
made it.
"""
import re
import subprocess
import sys

# The global types the document is made of, which keep their names, and the map's two free
# functions that callers and the compiled format share (inline: an unoptimised build emits them).
GLOBAL_TYPES = {"CRaIniFile", "OrderedHashMap", "HashEntry", "HashedKey", "IniSection", "SectionMap",
                "KeyMap", "HashWide", "BucketCountFor"}
OURS = {"inic", "kel"}
# Scopes that are not ours; their template instantiations come with every program that uses them.
FOREIGN = {"std", "__gnu_cxx", "__cxxabiv1", "fmt", "icu", "__gnu_debug"}
# Names the compiler makes: references to personality routines and type information for the
# unwinder.
COMPILER = re.compile(r"^(DW\.ref\.|__x86\.get_pc_thunk\.|\.L|_GLOBAL_)")


def source_name(s, i):
  m = re.match(r"\d+", s[i:])
  if not m:
    return None, i
  length = int(m.group(0))
  start = i + len(m.group(0))
  return s[start:start + length], start + length


def scope(s, i=0):
  """The outermost scope of the entity whose mangled encoding starts at s[i]: a name, 'std' or
  None when it cannot be told."""
  if s.startswith(("St", "Sa", "Sb", "Ss", "Si", "So", "Sd"), i):
    return "std"
  if s.startswith("N", i):
    i += 1
    while i < len(s) and s[i] in "rVKRO":
      i += 1
    return scope(s, i)
  if s.startswith("Z", i):  # a local entity: the function it is local to
    return scope(s, i + 1)
  if s.startswith("L", i):  # internal linkage
    return scope(s, i + 1)
  if s[i:i + 1].isdigit():
    return source_name(s, i)[0]
  return None


# The standard library's placement forms of operator new and delete, which an unoptimised build
# emits; a library's own replacement of the others would take over its users' allocations.
PLACEMENT = {"_ZnwmPv", "_ZnamPv", "_ZdlPvS_", "_ZdaPvS_", "_ZnwjPv", "_ZnajPv"}


def owner(symbol):
  if symbol in PLACEMENT:
    return "std"
  if not symbol.startswith("_Z"):
    return "" if COMPILER.match(symbol) else symbol
  s = symbol[2:]
  # Special names: type information, virtual tables, VTTs, guard variables, thunks, TLS
  # wrappers, reference temporaries; their entity follows.
  m = re.match(r"(TI|TS|TV|TT|GV|GR|TH|TW|Th[n]?\d+_|Tv[n]?\d+_[n]?\d+_|Tc.*?_.*?_)", s)
  if m:
    s = s[m.end():]
  return scope(s) or symbol


def defined_names(library):
  command = ["nm", "--defined-only", "-P"]
  command += ["-D"] if ".so" in library else ["-g"]
  out = subprocess.run(command + [library], capture_output=True, text=True, check=True).stdout
  names = set()
  for line in out.splitlines():
    fields = line.split()
    # "name type [value size]"; an archive's member headers end in ':'.
    if len(fields) >= 2 and not fields[0].endswith(":") and fields[1] not in "Uvw":
      names.add(fields[0])
  return names


def main():
  status = 0
  for library in sys.argv[1:]:
    names = defined_names(library)
    strangers = sorted(name for name in names
                       if owner(name) not in OURS | GLOBAL_TYPES | FOREIGN | {""})
    if strangers:
      status = 1
      demangled = subprocess.run(["c++filt"], input="\n".join(strangers), capture_output=True,
                                 text=True, check=True).stdout
      print(f"{library} defines names outside inic:: and kel::", file=sys.stderr)
      for line in demangled.splitlines():
        print(f"  {line}", file=sys.stderr)
    else:
      print(f"{library}: {len(names)} names, all inic::, kel::, the document's types or foreign")
  return status


if __name__ == "__main__":
  sys.exit(main())
