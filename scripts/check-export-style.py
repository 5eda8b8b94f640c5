#!/usr/bin/env python3
"""Checks that every export of the manifest is defined in the library's one
style, and names the line of every one that is not.

An export is defined exactly once, in a .cpp of the library's areas, by one
line of one of these forms:

  FAMILY_EXPORT(kbriName_8u_C1R, Form8uC1)
      a line of its own calling an export macro of the library, the full
      exported name first; the other arguments name forms, types or constants (a bare
      number would be a form without a traits record);
  KBR_EXPORT_ALIAS(kbriName_8u_C3R, kbriName_8u_C1R);
      a second name for an export of the same file;
  KBR_API StatusCode KBR_CALL kbriName(int a, int* b) { return kbr::name(a, b); }
      a single export written out: its parameters written out, its body one
      return of a call into the library's namespace (or of the address of a
      constant there).

Anything else fails: a definition over several lines, a parameter list made
by a macro, a body that does more than forward, two exported names on one
line, a number where a form belongs.

  python3 scripts/check-export-style.py [source root] [manifest]
"""
import os
import re
import sys

AREAS = ["core", "image", "filter", "feature", "morphology", "pyramid", "segmentation", "distance", "statistics"]
NAME = re.compile(r"\bkbr[ic][A-Za-z0-9_]*\b")
NUMBER = re.compile(r"^[-+]?(0x[0-9a-fA-F]+|[0-9][0-9.]*[fFuUlL]*)$")
MACRO_CALL = re.compile(r"^([A-Z][A-Z0-9_]*)\((.*)\)\s*;?\s*$")
ALIAS = re.compile(r"^KBR_EXPORT_ALIAS\(\s*(\w+)\s*,\s*(\w+)\s*\)\s*;\s*$")
WRITTEN = re.compile(
    r"^KBR_API\s+(?:const\s+)?[\w:]+\*?\s+KBR_CALL\s+(\w+)\((.*)\)\s*\{\s*return\s+"
    r"(?:&kbr::\w+()()|(kbr::[\w:]+(?:<[^;{}]*>)?)\((.*)\));\s*\}\s*$")
MACRO_IN_LIST = re.compile(r"\b[A-Z][A-Z0-9_]{2,}\(")


def split_args(text):
    """Top-level comma-separated arguments, or None when the parentheses do not balance."""
    args, depth, cur = [], 0, ""
    for ch in text:
        if ch in "(<[{":
            depth += 1
        elif ch in ")>]}":
            depth -= 1
            if depth < 0:
                return None
        if ch == "," and depth == 0:
            args.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if depth != 0:
        return None
    args.append(cur.strip())
    return args


def has_bare_number(args):
    return any(NUMBER.match(a) for a in args)


def defined_macros(lines):
    out = set()
    for line in lines:
        m = re.match(r"^\s*#\s*define\s+([A-Z][A-Z0-9_]*)\(", line)
        if m:
            out.add(m.group(1))
    return out


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    manifest = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "core", "exports.txt")
    names = set(open(manifest).read().split())
    definitions = {}  # name -> [(file, line number)]
    problems = []

    def problem(where, name, why):
        problems.append(f"{where}: {name}: {why}")

    macros = set()
    for area in AREAS:
        for folder, _, files in os.walk(os.path.join(root, area)):
            for file in files:
                if file.endswith((".cpp", ".h")):
                    macros |= defined_macros(open(os.path.join(folder, file), encoding="utf-8").read().split("\n"))

    for area in AREAS:
        for folder, _, files in os.walk(os.path.join(root, area)):
            for file in sorted(files):
                if not file.endswith(".cpp"):
                    continue
                path = os.path.join(folder, file)
                rel = os.path.relpath(path, root)
                lines = open(path, encoding="utf-8").read().split("\n")
                in_define = False
                for number, line in enumerate(lines, 1):
                    continued = in_define
                    in_define = (continued or re.match(r"^\s*#\s*define\b", line) is not None) and line.rstrip().endswith("\\")
                    if continued or re.match(r"^\s*#", line) or re.match(r"^\s*//", line):
                        continue
                    found = [n for n in NAME.findall(line) if n in names]
                    if not found:
                        continue
                    where = f"{rel}:{number}"
                    text = line.strip()
                    first = found[0]
                    is_definition = (
                        re.search(r"KBR_CALL\s+" + first + r"\s*\(", text)
                        or text.startswith("KBR_EXPORT_ALIAS(")
                        or re.match(r"^[A-Z][A-Z0-9_]*\(\s*" + first + r"\s*[,)]", text)
                    )
                    if not is_definition:
                        if "KBR_API" in text or "KBR_CALL" in text:
                            problem(where, first, "an export written out over several lines")
                        continue  # a call of an export, or a mention
                    alias = ALIAS.match(text)
                    written = WRITTEN.match(text)
                    macro = MACRO_CALL.match(text)
                    if alias:
                        if alias.group(2) not in names:
                            problem(where, first, "an alias of a name outside the manifest")
                        definitions.setdefault(alias.group(1), []).append(where)
                    elif written:
                        params, callee, args = written.group(2), written.group(5) or "", written.group(6) or ""
                        if MACRO_IN_LIST.search(params):
                            problem(where, first, "a parameter list made by a macro")
                        elif has_bare_number(split_args(args) or []) or (
                            "<" in callee and has_bare_number(split_args(callee[callee.index("<") + 1 : -1]) or [])
                        ):
                            problem(where, first, "a bare number where a form's traits record belongs")
                        definitions.setdefault(written.group(1), []).append(where)
                    elif text.startswith("KBR_API"):
                        if not text.endswith("}"):
                            why = "an export written out over several lines"
                        elif MACRO_IN_LIST.search(text[: text.find("{")]):
                            why = "a parameter list made by a macro"
                        else:
                            why = "a body that does more than return a call into namespace kbr"
                        problem(where, first, why)
                        definitions.setdefault(first, []).append(where)
                    elif macro:
                        args = split_args(macro.group(2))
                        if args is None:
                            problem(where, first, "an export macro call over several lines")
                        elif macro.group(1) not in macros:
                            problem(where, first, f"macro {macro.group(1)} is not defined in the library")
                        elif len(found) > 1:
                            problem(where, first, "several exported names in one macro call")
                        elif has_bare_number(args[1:]):
                            problem(where, first, "a bare number where a form's traits record belongs")
                        definitions.setdefault(first, []).append(where)
                    else:
                        problem(where, first, "an export macro call over several lines")
                        definitions.setdefault(first, []).append(where)

    for name in sorted(names):
        places = definitions.get(name, [])
        if not places:
            problems.append(f"{os.path.relpath(manifest, root)}: {name}: defined nowhere in the form above (a pasted name, or written another way)")
        elif len(places) > 1:
            problems.append(f"{places[1]}: {name}: defined again (first at {places[0]})")
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} export definitions out of style", file=sys.stderr)
        return 1
    print(f"all {len(names)} exports defined in style")
    return 0


if __name__ == "__main__":
    sys.exit(main())
