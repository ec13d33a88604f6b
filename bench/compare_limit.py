#!/usr/bin/env python3
"""windflow-limit of two builds on the same inputs, their files compared.

    python3 bench/compare_limit.py REFERENCE_BIN NEW_BIN [--cases DIR] [--quick]
                                   [--shared] [--new-args ARGS]

Runs both programs on the examples (each at its file's N and at 600
turbines, in a copy of the example's folder) and on the published cases of
bench/cases (each farm at its own bus; with --buses all on case300), and
compares summary.csv, limit.csv, qv.csv and hosting.csv: every figure within
1e-9 relative (1e-9 absolute near zero), every integer and every word
exactly.  --quick leaves out case2383wp and case9241pegase.  With --shared
only what both builds write is compared: summary.csv's quantities of both
(its notes of the reference among the new build's), the other files' columns
of both, by name (a build that adds keys or columns is compared on the
others).  --new-args gives the new build more options (split at blanks).
Prints one line a run and a closing 'N passed, N failed'; exits 1 where any
differ.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FILES = ["summary.csv", "limit.csv", "qv.csv", "hosting.csv"]
RELATIVE = 1e-9
ABSOLUTE = 1e-9  # near zero
INTEGER = re.compile(r"^[+-]?\d+$")


def number(text):
    try:
        return float(text)
    except ValueError:
        return None


def same_cell(a, b):
    if a == b:
        return True
    if INTEGER.match(a) or INTEGER.match(b):
        return False  # integers (N_max, sizes, counts) agree exactly
    x, y = number(a), number(b)
    if x is None or y is None:
        return False  # words agree exactly
    return abs(x - y) <= max(ABSOLUTE, RELATIVE * max(abs(x), abs(y)))


def compare_shared(name, ref, new):
    """The differences of what two CSV files both hold, by quantity or column name."""
    ref_rows, new_rows = [r.split(",", 1) if r.startswith("note,") else r.split(",") for r in ref], \
        [r.split(",", 1) if r.startswith("note,") else r.split(",") for r in new]
    problems = []
    if ref_rows and ref_rows[0] == ["quantity", "value"]:
        ref_values = {r[0]: r[1] for r in ref_rows[1:] if r[0] != "note"}
        new_values = {r[0]: r[1] for r in new_rows[1:] if r[0] != "note"}
        for key in ref_values:
            if key in new_values and not same_cell(ref_values[key], new_values[key]):
                problems.append(f"{name}: {key} '{ref_values[key]}' against '{new_values[key]}'")
        new_notes = {r[1] for r in new_rows if r[0] == "note"}
        problems += [f"{name}: note '{r[1]}' missing" for r in ref_rows if r[0] == "note" and r[1] not in new_notes]
        return problems
    if len(ref_rows) != len(new_rows):
        return [f"{name}: {len(ref_rows)} rows against {len(new_rows)}"]
    shared = [(k, new_rows[0].index(column)) for k, column in enumerate(ref_rows[0]) if column in new_rows[0]]
    for line, (r, n) in enumerate(zip(ref_rows[1:], new_rows[1:]), start=2):
        for k, j in shared:
            a, b = r[k] if k < len(r) else "", n[j] if j < len(n) else ""
            if not same_cell(a, b):
                problems.append(f"{name}:{line}: {ref_rows[0][k]} '{a}' against '{b}'")
    return problems


def compare_file(ref_path, new_path, shared=False):
    """The differences of two CSV files, as lines of text (none: they agree)."""
    if not os.path.exists(ref_path) and not os.path.exists(new_path):
        return []
    if not os.path.exists(ref_path) or not os.path.exists(new_path):
        return [f"{os.path.basename(ref_path)}: written by one build only"]
    with open(ref_path, encoding="utf-8") as f:
        ref = f.read().splitlines()
    with open(new_path, encoding="utf-8") as f:
        new = f.read().splitlines()
    name = os.path.basename(ref_path)
    if shared:
        return compare_shared(name, ref, new)
    if len(ref) != len(new):
        return [f"{name}: {len(ref)} rows against {len(new)}"]
    problems = []
    for k, (r, n) in enumerate(zip(ref, new), start=1):
        rc, nc = r.split(","), n.split(",")
        if len(rc) != len(nc) or not all(same_cell(a, b) for a, b in zip(rc, nc)):
            problems.append(f"{name}:{k}: '{r}' against '{n}'")
    return problems


def run(binary, args, cwd):
    done = subprocess.run([binary] + args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    return done.returncode, done.stdout


def with_turbines(folder, N):
    path = os.path.join(folder, "windfarm.txt")
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    lines = [f"N {N}" if line.split()[:1] == ["N"] else line for line in lines]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def runs(cases, quick):
    """(name, setup(folder) -> args) for every run."""
    listed = []
    for example in ["wscc9", "ieee14", "net20"]:
        for N in [None, 600]:
            def setup(folder, example=example, N=N):
                shutil.copytree(os.path.join(ROOT, "examples", example), folder, dirs_exist_ok=True)
                if N is not None:
                    with_turbines(folder, N)
                return ["--out", "o"]
            listed.append((f"{example}" + (f" N={N}" if N else ""), setup))
    published = ["case118", "case300"] + ([] if quick else ["case2383wp", "case9241pegase"])
    for case in published:
        def setup(folder, case=case):
            return ["--case", os.path.join(cases, case + ".m"), "--farm", os.path.join(cases, case + "-farm.txt"),
                    "--out", "o"]
        listed.append((case, setup))

    def hosting(folder):
        return ["--case", os.path.join(cases, "case300.m"), "--farm", os.path.join(cases, "case300-farm.txt"),
                "--out", "o", "--buses", "all"]
    listed.append(("case300 --buses all", hosting))
    return listed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("reference")
    parser.add_argument("new")
    parser.add_argument("--cases", default=os.path.join(HERE, "cases"))
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--shared", action="store_true")
    parser.add_argument("--new-args", default="")
    args = parser.parse_args()
    passed = failed = 0
    for name, setup in runs(os.path.abspath(args.cases), args.quick):
        problems = []
        with tempfile.TemporaryDirectory() as top:
            outputs = {}
            for which, binary in [("ref", args.reference), ("new", args.new)]:
                folder = os.path.join(top, which)
                os.makedirs(folder)
                command = setup(folder) + (args.new_args.split() if which == "new" else [])
                outputs[which] = run(os.path.abspath(binary), command, folder)
            if outputs["ref"][0] != outputs["new"][0]:
                problems.append(f"exit status {outputs['ref'][0]} against {outputs['new'][0]}")
            for file in FILES:
                problems += compare_file(os.path.join(top, "ref", "o", file), os.path.join(top, "new", "o", file),
                                         args.shared)
        if problems:
            failed += 1
            print(f"DIFFER {name}")
            for p in problems[:20]:
                print("    " + p)
        else:
            passed += 1
            print(f"same   {name}")
        sys.stdout.flush()
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
