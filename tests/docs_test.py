#!/usr/bin/env python3
"""The example runs of the documentation, run: every ```console block of
README.md and docs/*.md.

A block is a session: `$ COMMAND` lines, each followed by the output it
prints (standard output and error together). It runs in a fresh copy of the
examples as `cmake --install` puts them (share/windflow/examples: the example
folders and cases/ieee14.m), with the built programs first on the PATH, in
one shell, so that a `cd` holds for the commands after it. Each command's
output must match what the block shows, line by line, trailing blanks aside:
a line `...` stands for any number of lines, and `...` inside a line for any
text (a run time, say).

Usage: docs_test.py SOURCE_DIR BUILD_DIR [CMAKE]
Exit status 77 (skipped) where gnuplot is missing: the pages show the plots
being written.
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```console\n(.*?)^```$", re.S | re.M)
ELISION = "..."
SKIPPED = 77


def blocks(page):
    """Each console block of the page: (line number, [(command, [expected lines])])."""
    text = page.read_text(encoding="utf-8")
    for match in FENCE.finditer(text):
        line = text.count("\n", 0, match.start()) + 1
        session = []
        for row in match.group(1).splitlines():
            if row.startswith("$ "):
                session.append((row[2:], []))
            elif session:
                session[-1][1].append(row.rstrip())
            else:
                raise SystemExit(f"{page}:{line}: a console block must start with a '$ ' command")
        yield line, session


def line_matches(expected, actual):
    if ELISION not in expected:
        return expected == actual
    pattern = ".*".join(re.escape(part) for part in expected.split(ELISION))
    return re.fullmatch(pattern, actual) is not None


def matches(expected, actual):
    """Lines against lines; an expected `...` line takes any number of lines."""
    if not expected:
        return not actual
    if expected[0] == ELISION:
        return any(matches(expected[1:], actual[k:]) for k in range(len(actual) + 1))
    return bool(actual) and line_matches(expected[0], actual[0]) and matches(expected[1:], actual[1:])


def run_session(session, examples, build, work):
    """The outputs of the session's commands, run one after the other in one shell."""
    folder = work / "examples"
    shutil.copytree(examples, folder)
    marker = "\x1eoutput of command"
    # `$?` after a command is that command's status, the marker between them
    # aside.
    script = ["cd " + shlex_quote(str(folder)), "status=0"]
    for k, (command, _) in enumerate(session):
        script.append(f"printf '%s %d\\n' '{marker}' {k}")
        script.append("(exit $status)")
        script.append("{ " + command + "\n} 2>&1")
        script.append("status=$?")
    env = dict(os.environ, PATH=str(build) + os.pathsep + os.environ.get("PATH", ""), LC_ALL="C.UTF-8")
    done = subprocess.run(["bash", "-c", "\n".join(script)], capture_output=True, env=env, timeout=600)
    outputs = done.stdout.decode("utf-8", errors="replace").split(marker + " ")[1:]
    return [[line.rstrip() for line in out.split("\n", 1)[1].splitlines()] if "\n" in out else []
            for out in outputs]


def shlex_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def main():
    source, build = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve()
    cmake = sys.argv[3] if len(sys.argv) > 3 else "cmake"
    if shutil.which("gnuplot") is None:
        print("gnuplot is not installed: the pages' runs are not checked")
        sys.exit(SKIPPED)
    pages = [source / "README.md"] + sorted((source / "docs").glob("*.md"))
    failures = 0
    ran = 0
    with tempfile.TemporaryDirectory() as temporary:
        temporary = pathlib.Path(temporary)
        subprocess.run([cmake, "--install", str(build), "--component", "examples", "--prefix",
                        str(temporary / "install")], check=True, stdout=subprocess.DEVNULL)
        examples = temporary / "install" / "share" / "windflow" / "examples"
        for page in pages:
            for number, (line, session) in enumerate(blocks(page)):
                work = temporary / f"{page.stem}-{number}"
                work.mkdir()
                outputs = run_session(session, examples, build, work)
                ran += 1
                for k, (command, expected) in enumerate(session):
                    actual = outputs[k] if k < len(outputs) else ["(the command did not run)"]
                    if matches(expected, actual):
                        continue
                    failures += 1
                    print(f"{page.relative_to(source)}:{line}: $ {command}", file=sys.stderr)
                    print("  the page shows:", file=sys.stderr)
                    for row in expected:
                        print("    " + row, file=sys.stderr)
                    print("  the program printed:", file=sys.stderr)
                    for row in actual:
                        print("    " + row, file=sys.stderr)
    if ran == 0:
        sys.exit("no console block found in README.md or docs/")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
