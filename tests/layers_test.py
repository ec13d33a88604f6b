#!/usr/bin/env python3
"""Checks the layering of src/: every #include "folder/..." of a source in
src/F names F itself or a folder that F's arrow allows; platform tests
(_WIN32 and the like) appear only in src/platform; and the sources of the
programs that print UTF-8 hold only ASCII string literals, so that they print
the same bytes whatever charset their targets are compiled with.

With --table DOC it checks instead that the layout table of DOC (a
Markdown table whose rows are `src/FOLDER` | what it holds | what it uses)
gives every folder and the same arrows.

Usage: layers_test.py [--table DOC] SRC_DIR FOLDER:DEP,DEP ...
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/')
PLATFORM_TEST = re.compile(r'\b(_WIN32|_WIN64|_MSC_VER|__MINGW32__|__MINGW64__|__linux__|__APPLE__|__unix__)\b')
LITERAL = re.compile(rb'"(?:[^"\\\n]|\\.)*"')
# The sources whose texts the companion programs print as UTF-8.
UTF8_SOURCES = ("cli/", "platform/", "study/", "import/", "apps/sweep_main.cc", "apps/limit_main.cc",
                "apps/import_main.cc", "apps/flow_main.cc", "apps/series_main.cc")


def code_without_comments(text):
    text = re.sub(rb"/\*.*?\*/", b"", text, flags=re.S)
    return re.sub(rb"//[^\n]*", b"", text)


TABLE_ROW = re.compile(r"^\|\s*`src/([a-z_]+)`\s*\|.*\|\s*([^|]*?)\s*\|\s*$")
# The words of the table for no folder of the project, and for every other one.
NONE_USED = ("nothing of the project", "the standard library only")
ALL_USED = "anything above"


def table_problems(doc, arrows):
    """The differences between DOC's layout table and the arrows of CMake."""
    used = {}
    for line in pathlib.Path(doc).read_text(encoding="utf-8").splitlines():
        m = TABLE_ROW.match(line)
        if not m:
            continue
        folder, text = m.group(1), re.sub(r"\([^)]*\)", "", m.group(2)).strip()
        if text in NONE_USED:
            used[folder] = set()
        elif text == ALL_USED:
            used[folder] = None
        else:
            used[folder] = {word.strip() for word in text.split(",") if word.strip()}
    problems = []
    for folder in sorted(set(arrows) | set(used)):
        if folder not in used:
            problems.append(f"{doc}: no row for src/{folder}")
        elif folder not in arrows:
            problems.append(f"{doc}: src/{folder} has no arrow in src/CMakeLists.txt")
        else:
            table = set(arrows) - {folder} if used[folder] is None else used[folder]
            if table != arrows[folder]:
                problems.append(f"{doc}: src/{folder} uses {', '.join(sorted(table)) or 'nothing'} in the table, "
                                f"{', '.join(sorted(arrows[folder])) or 'nothing'} in src/CMakeLists.txt")
    return problems


def main():
    args = sys.argv[1:]
    table = None
    if args[0] == "--table":
        table, args = args[1], args[2:]
    src = pathlib.Path(args[0])
    allowed = {}
    arrows = {}
    for entry in args[1:]:
        folder, _, deps = entry.partition(":")
        arrows[folder] = {d for d in deps.split(",") if d}
        allowed[folder] = {folder} | arrows[folder]
    if table:
        problems = table_problems(table, arrows)
        for p in problems:
            print(p)
        print(f"{len(problems)} problem(s)")
        return 1 if problems else 0
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cc"):
            continue
        rel = path.relative_to(src).as_posix()
        folder = rel.split("/")[0]
        if folder not in allowed:
            problems.append(f"{rel}: folder {folder} has no arrow in src/CMakeLists.txt")
            continue
        raw = path.read_bytes()
        for number, line in enumerate(raw.decode("utf-8").splitlines(), 1):
            m = INCLUDE.match(line)
            if m and m.group(1) not in allowed[folder]:
                problems.append(f"{rel}:{number}: includes {m.group(1)}/, which {folder}/ may not use")
            if folder != "platform" and PLATFORM_TEST.search(line) and not line.lstrip().startswith("//"):
                problems.append(f"{rel}:{number}: a platform test outside src/platform")
        if rel.startswith(UTF8_SOURCES):
            for literal in LITERAL.findall(code_without_comments(raw)):
                if any(b > 127 for b in literal):
                    problems.append(f"{rel}: a non-ASCII literal in a UTF-8 program: {literal.decode('utf-8')}")
    for p in problems:
        print(p)
    print(f"{len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
