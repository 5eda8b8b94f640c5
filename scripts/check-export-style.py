#!/usr/bin/env python3
"""Checks that every export of the manifest is defined in the library's one
style, and names the line of every one that is not.

An export is defined exactly once, in a .cpp of the library's areas, by one
line of one of these forms:

  FAMILY_EXPORT(kbriName_8u_C1R, Form8uC1)
      a line of its own calling an export macro of the library, the full
      exported name first; the other arguments name forms, types or
      constants, never a bare number or other literal (that would be a form
      without a traits record). The macro's definition defines that one
      export, under its first argument, with its parameters written out, and
      its body only forwards (see below); explicit instantiations of the
      entry may come before it;
  KBR_EXPORT_ALIAS(kbriName_8u_C3R, kbriName_8u_C1R);
      a second name for an export of the same file;
  KBR_API StatusCode KBR_CALL kbriName(int a, int* b) { return kbr::name(a, b); }
      a single export written out: its parameters written out, its body one
      return of a call into the library's namespace (or of the address of a
      constant there).

A body forwards when it is one return of a call to a kbr:: function (a form's
traits record, never a bare number, among its template arguments) that passes
on every parameter; each argument is a parameter, a kbr:: constant, a kbr::
call of such arguments, nullptr, or 0 right after nullptr (an absent pointer
and its step).

Anything else fails: a definition over several lines, a parameter list made
by a macro, a body that does more than forward, two exported names on one
line or in one macro, a number where a form belongs.

  python3 scripts/check-export-style.py [source root] [manifest]
"""
import os
import re
import sys

AREAS = ["core", "image", "filter", "feature", "morphology", "pyramid", "segmentation", "distance", "statistics"]
NAME = re.compile(r"\bkbr[ic][A-Za-z0-9_]*\b")
NUMBER = re.compile(r"^[-+]?(0x[0-9a-fA-F]+|[0-9][0-9.]*([eE][-+]?[0-9]+)?[fFuUlL]*)$")
LITERAL = re.compile(r"^(true|false|nullptr|'.*'|\".*\")$")
QUALIFIED = re.compile(r"^kbr::[\w:<>, ]*$")
MACRO_IN_LIST = re.compile(r"\b[A-Z][A-Z0-9_]{2,}\s*\(")
DEFINE = re.compile(r"^\s*#\s*define\s+([A-Z][A-Z0-9_]*)\(([^)]*)\)(.*)$")

FORWARDS = "a body that does more than forward (one return of a call into namespace kbr)"
MACRO_LIST = "a parameter list made by a macro"


def bare(arg):
    kind = "number" if NUMBER.match(arg) else "constant"
    return f"a bare {kind} ({arg}) where a form's traits record belongs"


def split_args(text):
    """Top-level comma-separated arguments, or None when the brackets do not balance."""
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


def closing(text, start, open_ch, close_ch):
    """Index of the bracket closing the one at text[start], or -1."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == open_ch:
            depth += 1
        elif text[i] == close_ch:
            depth -= 1
            if depth == 0:
                return i
    return -1


def is_bare(arg):
    return NUMBER.match(arg) is not None or LITERAL.match(arg) is not None


def template_problem(name):
    """A bare number among the template arguments of a qualified name."""
    at = 0
    while True:
        start = name.find("<", at)
        if start < 0:
            return None
        end = closing(name, start, "<", ">")
        if end < 0:
            return FORWARDS
        inner = split_args(name[start + 1 : end]) or []
        for a in inner:
            if is_bare(a):
                return bare(a)
        for a in inner:
            p = template_problem(a)
            if p:
                return p
        at = end + 1


def parameter_names(text):
    """The names of a written-out parameter list, or a problem."""
    if MACRO_IN_LIST.search(text):
        return None, MACRO_LIST
    params = split_args(text)
    if params is None:
        return None, "a parameter list that does not balance"
    if params == [""] or params == ["void"]:
        return [], None
    names = []
    for p in params:
        p = p.split("=")[0].strip()
        pointer = re.search(r"\(\s*\*\s*(\w+)\s*\)", p)  # a function pointer
        m = pointer or re.search(r"(\w+)\s*(\[[^\]]*\]\s*)*$", p)
        # A lone capitalised word is a list passed in by a macro.
        if re.fullmatch(r"[A-Z][A-Z0-9_]*", p):
            return None, MACRO_LIST
        if m is None or not re.search(r"\w.*[\s*&]\s*\w", p):
            return None, f"a parameter without a name ({p}): an export passes every parameter on"
        names.append(m.group(1))
    return names, None


def call_parts(expr):
    """Callee and argument list of `callee(args)` taking the whole expression."""
    depth = 0
    for i, ch in enumerate(expr):
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        elif ch == "(" and depth == 0:
            end = closing(expr, i, "(", ")")
            if end != len(expr) - 1:
                return None, None
            return expr[:i].strip(), split_args(expr[i + 1 : end])
    return None, None


def argument_problem(arg, previous, known, used):
    if arg in known:
        used.add(arg)
        return None
    if arg == "nullptr" or (arg == "0" and previous == "nullptr"):
        return None
    if is_bare(arg):
        return bare(arg)
    if QUALIFIED.match(arg):
        return template_problem(arg)
    callee, args = call_parts(arg)
    if callee is not None and args is not None and QUALIFIED.match(callee):
        return template_problem(callee) or arguments_problem(args, known, used)
    return f"an argument computed in the export ({arg}): an export only forwards"


def arguments_problem(args, known, used):
    if args == [""]:
        return None
    previous = None
    for a in args:
        p = argument_problem(a, previous, known, used)
        if p:
            return p
        previous = a
    return None


def forward_problem(params, body, macro_params=()):
    """Why a definition's parameter list and body are not a plain forward, or None."""
    names, problem = parameter_names(params)
    if problem:
        return problem
    m = re.fullmatch(r"\s*return\s+(.*?)\s*;\s*", body, re.S)
    if m is None:
        return FORWARDS
    expr = m.group(1)
    if expr.startswith("&"):
        return None if re.fullmatch(r"&kbr::[\w:]+", expr) and not names else FORWARDS
    callee, args = call_parts(expr)
    if callee is None or args is None:
        return FORWARDS
    if not QUALIFIED.match(callee):
        return f"a call of {callee}, not of a kbr:: function by its qualified name"
    used = set()
    problem = template_problem(callee) or arguments_problem(args, set(names) | set(macro_params), used)
    if problem:
        return problem
    missing = [n for n in names if n not in used]
    if missing:
        return f"parameter {missing[0]} is not passed on: an export only forwards"
    return None


def definition_parts(text, name_pattern):
    """(name, parameters, body) of `KBR_API <type> KBR_CALL name(...) {...}` taking the whole text, or None."""
    m = re.match(r"KBR_API\s+(?:const\s+)?[\w:]+\s*\*?\s*KBR_CALL\s+(" + name_pattern + r")\s*\(", text)
    if m is None:
        return None
    open_at = m.end() - 1
    close_at = closing(text, open_at, "(", ")")
    if close_at < 0:
        return None
    rest = text[close_at + 1 :].strip()
    if not rest.startswith("{") or closing(rest, 0, "{", "}") != len(rest) - 1:
        return None
    return m.group(1), text[open_at + 1 : close_at], rest[1:-1]


class Macro:
    def __init__(self, path, line, params, text):
        self.path, self.line, self.params, self.text = path, line, params, text
        self.checked = False


def collect_macros(path, rel, macros):
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        m = DEFINE.match(lines[i])
        if m:
            start, parts = i, [m.group(3)]
            while lines[i].rstrip().endswith("\\"):
                parts[-1] = parts[-1].rstrip()[:-1]
                i += 1
                parts.append(lines[i])
            text = re.sub(r"\s+", " ", re.sub(r"/\*.*?\*/", " ", " ".join(parts))).strip()
            params = [p.strip() for p in m.group(2).split(",")]
            macros.setdefault(m.group(1), []).append(Macro(rel, start + 1, params, text))
        i += 1


def macro_problem(name, macro):
    """Why an export macro's definition is not one forwarding export, or None."""
    if name == "KBR_EXPORT_ALIAS":
        return None
    text = macro.text
    if "##" in text or re.search(r"(^|[^#])#\s*\w", text):
        return "a macro that pastes or quotes its arguments"
    # Explicit instantiations of the entry may come first: the export still only forwards.
    text = re.sub(r"^(template\s[^;{}]*;\s*)*", "", text)
    if text.count("KBR_API") > 1:
        return "a macro that defines several exports (one export per macro call)"
    if not text.startswith("KBR_API"):
        return "a macro that does more than define one export"
    parts = definition_parts(text, r"\w+")
    if parts is None:
        return "a macro that does more than define one export"
    if parts[0] != macro.params[0]:
        return f"a macro whose export is not named by its first argument ({parts[0]})"
    return forward_problem(parts[1], parts[2], macro.params)


def strip_comments(line, in_block):
    """The line without comments, and whether a block comment continues."""
    out = ""
    i = 0
    while i < len(line):
        if in_block:
            end = line.find("*/", i)
            if end < 0:
                return out, True
            in_block, i = False, end + 2
        elif line.startswith("/*", i):
            in_block, i = True, i + 2
        elif line.startswith("//", i):
            break
        else:
            out += line[i]
            i += 1
    return out, in_block


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    manifest = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "core", "exports.txt")
    names = set(open(manifest).read().split())
    definitions = {}  # name -> [(file, line)]
    aliases = []  # (where, file, target)
    problems = []

    def problem(where, name, why):
        problems.append(f"{where}: {name}: {why}")

    sources = []
    macros = {}
    for area in AREAS:
        for folder, _, files in os.walk(os.path.join(root, area)):
            for file in sorted(files):
                if file.endswith((".cpp", ".h")):
                    path = os.path.join(folder, file)
                    rel = os.path.relpath(path, root)
                    collect_macros(path, rel, macros)
                    if file.endswith(".cpp"):
                        sources.append((path, rel))

    def check_macro(name, rel, export):
        own = [m for m in macros.get(name, []) if m.path == rel]
        for m in own or [m for m in macros.get(name, []) if m.path.endswith(".h")]:
            if not m.checked:
                m.checked = True
                why = macro_problem(name, m)
                if why:
                    problem(f"{m.path}:{m.line}", name, f"{why} (called for {export})")

    for path, rel in sorted(sources):
        lines = open(path, encoding="utf-8").read().split("\n")
        in_define = in_block = False
        previous = ""  # the last line of code before this one
        for number, raw in enumerate(lines, 1):
            continued = in_define
            in_define = (continued or re.match(r"^\s*#\s*define\b", raw) is not None) and raw.rstrip().endswith("\\")
            line, in_block = strip_comments(raw, in_block)
            if continued or re.match(r"^\s*#", line) or not line.strip():
                continue
            text = line.strip()
            before, previous = previous, text
            found = [n for n in NAME.findall(text) if n in names]
            if not found:
                continue
            where = f"{rel}:{number}"
            first = found[0]
            if text.startswith("KBR_EXPORT_ALIAS("):
                alias = re.fullmatch(r"KBR_EXPORT_ALIAS\(\s*(\w+)\s*,\s*(\w+)\s*\)\s*;", text)
                if alias is None or alias.group(1) != first:
                    problem(where, first, "an alias not written as KBR_EXPORT_ALIAS(name, target); on one line")
                elif alias.group(2) not in names:
                    problem(where, first, "an alias of a name outside the manifest")
                else:
                    aliases.append((where, rel, first, alias.group(2)))
                definitions.setdefault(first, []).append((where, rel))
            elif re.search(r"KBR_CALL\s+" + first + r"\s*\(", text) or re.match(r"(KBR_API|extern)\b", text):
                definitions.setdefault(first, []).append((where, rel))
                if not text.startswith("KBR_API"):
                    problem(where, first, "an export defined without KBR_API")
                    continue
                if text.count("KBR_API") > 1:
                    problem(where, first, "several exports defined on one line")
                    for other in found[1:]:
                        definitions.setdefault(other, []).append((where, rel))
                    continue
                parts = definition_parts(text, first)
                if parts is None:
                    closed = text.endswith("}") and text.count("{") == text.count("}")
                    problem(where, first, "an export written out over several lines" if not closed else FORWARDS)
                    continue
                why = forward_problem(parts[1], parts[2])
                if why:
                    problem(where, first, why)
            elif re.match(r"^[A-Z][A-Z0-9_]*\(\s*" + first + r"\s*[,)]", text):
                definitions.setdefault(first, []).append((where, rel))
                call = re.fullmatch(r"([A-Z][A-Z0-9_]*)\((.*)\)\s*;?", text)
                args = split_args(call.group(2)) if call else None
                if args is None:
                    problem(where, first, "an export macro call over several lines")
                elif call.group(1) not in macros:
                    problem(where, first, f"macro {call.group(1)} is not defined in the library")
                elif len(found) > 1:
                    problem(where, first, "several exported names in one macro call")
                    for other in found[1:]:
                        definitions.setdefault(other, []).append((where, rel))
                elif any(is_bare(a) for a in args[1:]):
                    problem(where, first, bare(next(a for a in args[1:] if is_bare(a))))
                else:
                    check_macro(call.group(1), rel, first)
            elif "KBR_API" in text or "KBR_CALL" in text or (
                before.endswith(("KBR_CALL", "KBR_API")) and re.match(first + r"\s*\(", text)
            ):
                problem(where, first, "an export written out over several lines")
                definitions.setdefault(first, []).append((where, rel))
            elif re.fullmatch(r"[A-Z][A-Z0-9_]*\(", before) and re.match(first + r"\s*[,)]", text):
                problem(where, first, "an export macro call over several lines")
                definitions.setdefault(first, []).append((where, rel))
            # Otherwise a call of an export, or a mention.

    defined_in = {name: places[0][1] for name, places in definitions.items()}
    for where, rel, name, target in aliases:
        if defined_in.get(target) != rel:
            problem(where, name, f"an alias of {target}, which is not defined in this file")
    for name in sorted(names):
        places = definitions.get(name, [])
        if not places:
            problems.append(f"{os.path.relpath(manifest, root)}: {name}: defined nowhere in the form above (a pasted name, or written another way)")
        elif len(places) > 1:
            problems.append(f"{places[1][0]}: {name}: defined again (first at {places[0][0]})")
    for p in problems:
        print(p)
    sys.stdout.flush()
    if problems:
        print(f"{len(problems)} export definitions out of style", file=sys.stderr)
        return 1
    print(f"all {len(names)} exports defined in style")
    return 0


if __name__ == "__main__":
    sys.exit(main())
