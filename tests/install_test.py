#!/usr/bin/env python3
"""The packages hold the product and nothing else.

1. `cmake --install` of the build: the programs at the top of the build
   folder, every example file under version control, the import example's
   case, the README, every page of docs/ with its plots, the LICENSE, Debian's
   copyright file and its changelog (gzip'd without name or time, naming the
   project's version), and no other file.  In a tree without git (a release
   tarball, a copy) the example files and pages are those cmake/install.cmake
   names, each of which must be there: the outputs the README's first command
   leaves in examples/ are no part of the product.
   Where the build holds the Python package (build/python/windflow), its
   files in the site-packages folder the build names, importable from there.
2. Run outputs planted in examples/ and docs/ of a copy of the sources (a
   result.txt, a sweep/ folder, a page nobody wrote) stay out: the copy is
   configured afresh and its data installed, without a build, by component.

Usage: install_test.py SOURCE_DIR BUILD_DIR [CMAKE]
"""
import gzip
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

DOC = "share/doc/windflow"
EXAMPLES = "share/windflow/examples"
IMPORT_CASE = "tests/import/cases/ieee14.m"
# What a user's runs leave in examples/, and a stray page.
PLANTED = ["examples/wscc9/result.txt", "examples/sweep/sweep.csv", "examples/ieee14/lim/limit.svg",
           "examples/ieee14/o1/windsystem.txt", "examples/notes.txt", "docs/draft.md"]


def installed_files(prefix):
    return {p.relative_to(prefix).as_posix() for p in prefix.rglob("*") if p.is_file() or p.is_symlink()}


def tracked_files(source, folder):
    """The files of the folder under version control, relative to it; None
    outside a git checkout or without git."""
    try:
        listed = subprocess.run(["git", "-C", str(source), "ls-files", folder], capture_output=True, text=True)
        if listed.returncode == 0 and listed.stdout.strip():
            return {line[len(folder) + 1:] for line in listed.stdout.splitlines()}
    except FileNotFoundError:  # no git on the machine
        pass
    return None


def install_list(source, variable, folder, problems):
    """The files that cmake/install.cmake's list `variable` names, each of
    which must stand in the source's `folder`."""
    text = (source / "cmake" / "install.cmake").read_text()
    listed = re.search(r"set\(" + variable + r"\s(.*?)\)", text, re.S).group(1)
    names = {word for line in listed.splitlines() for word in line.split("#")[0].split()}
    for name in sorted(names):
        if not (source / folder / name).is_file():
            problems.append(f"cmake/install.cmake names {folder}/{name}, which the sources do not have")
    return names


def expected_data(source, problems):
    """The examples and the documentation, as installed on Linux."""
    examples = tracked_files(source, "examples")
    if examples is None:
        examples = install_list(source, "windflow_example_files", "examples", problems)
    files = {f"{EXAMPLES}/{name}" for name in examples}
    files.add(f"{EXAMPLES}/cases/ieee14.m")
    docs = tracked_files(source, "docs")
    if docs is None:
        docs = install_list(source, "windflow_doc_pages", "docs", problems)
    pages = {name for name in docs if "/" not in name and name.endswith((".md", ".svg"))}
    files |= {f"{DOC}/docs/{name}" for name in pages}
    files |= {f"{DOC}/{name}" for name in ("README.md", "LICENSE", "copyright", "changelog.gz")}
    return files


def project_version(source):
    text = (source / "CMakeLists.txt").read_text()
    return re.search(r"project\(windflow VERSION ([0-9.]+)", text).group(1)


def check_debian_files(prefix, source, problems):
    raw = (prefix / DOC / "changelog.gz").read_bytes()
    # RFC 1952: FLG bit 3 is a stored file name, bytes 4..7 the time.
    if raw[:2] != b"\x1f\x8b" or raw[3] & 0x08 or raw[4:8] != b"\0\0\0\0":
        problems.append("changelog.gz is not gzip'd without name and time (gzip -9n)")
    first = gzip.decompress(raw).decode().splitlines()[0]
    if not re.fullmatch(rf"windflow \({re.escape(project_version(source))}\) \S+; urgency=\w+", first):
        problems.append(f"the changelog's first entry is not the project's version: {first!r}")
    copyright_text = (prefix / DOC / "copyright").read_text()
    if not copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"):
        problems.append("copyright is not in Debian's machine-readable format")
    for stanza in ("Files: *", "Files: third_party/suitesparse/KLU/*", "License: Expat", "License: LGPL-2.1+"):
        if stanza not in copyright_text.splitlines():
            problems.append(f"copyright lacks the line {stanza!r}")
    if "Copyright (c) 2026 the windflow developers" not in (prefix / DOC / "LICENSE").read_text():
        problems.append("LICENSE does not name the windflow developers")


def python_package(build):
    """The Python package's files as installed, and the folder they go to
    (None where the build has no package)."""
    package = build / "python" / "windflow"
    if not package.is_dir():
        return set(), None
    cache = (build / "CMakeCache.txt").read_text()
    site = re.search(r"^WINDFLOW_PYTHON_INSTALL_DIR:\w+=(.*)$", cache, re.M).group(1)
    files = {f"{site}/windflow/{p.name}" for p in package.iterdir() if p.is_file() and p.suffix in (".py", ".so")}
    return files, site


def sanitized(build):
    """The sanitizers' build, whose module Python loads only with their runtime preloaded."""
    return re.search(r"^WINDFLOW_SANITIZE:BOOL=ON$", (build / "CMakeCache.txt").read_text(), re.M) is not None


def check_python_import(prefix, site, source, problems):
    """The installed package imports and reads a case, the build folder out of reach."""
    script = "import sys, windflow; print(len(windflow.read_case(sys.argv[1])))"
    run = subprocess.run([sys.executable, "-c", script, str(source / IMPORT_CASE)], capture_output=True, text=True,
                         env={"PYTHONPATH": str(prefix / site), "PATH": "/usr/bin:/bin"}, cwd=prefix)
    if run.returncode != 0 or run.stdout != "14\n":
        problems.append(f"the installed package does not read a case: {run.stdout}{run.stderr}")


def compare(what, found, expected, problems):
    for name in sorted(expected - found):
        problems.append(f"{what}: {name} is missing")
    for name in sorted(found - expected):
        problems.append(f"{what}: {name} is not part of the product")


def main():
    source, build = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve()
    cmake = sys.argv[3] if len(sys.argv) > 3 else "cmake"
    problems = []
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)

        prefix = work / "full"
        subprocess.run([cmake, "--install", str(build), "--prefix", str(prefix)], check=True,
                       stdout=subprocess.DEVNULL)
        programs = {f"bin/{p.name}" for p in build.iterdir()
                    if p.name.startswith("windflow") and p.is_file() and p.stat().st_mode & 0o111}
        package, site = python_package(build)
        compare("cmake --install", installed_files(prefix), programs | package | expected_data(source, problems),
                problems)
        check_debian_files(prefix, source, problems)
        if site and not sanitized(build):
            check_python_import(prefix, site, source, problems)

        copy = work / "source"
        for part in ("CMakeLists.txt", "cmake", "src", "python", "tests/klu", "examples", "docs", "README.md",
                     "LICENSE", IMPORT_CASE):
            (copy / part).parent.mkdir(parents=True, exist_ok=True)
            (shutil.copytree if (source / part).is_dir() else shutil.copy)(source / part, copy / part)
        for name in PLANTED:
            (copy / name).parent.mkdir(parents=True, exist_ok=True)
            (copy / name).write_text("left by a run\n")
        configured = subprocess.run([cmake, "-S", str(copy), "-B", str(work / "build"), "-DWINDFLOW_TESTS=OFF",
                                     "-DWINDFLOW_BENCH=OFF"], capture_output=True, text=True)
        if configured.returncode != 0:
            sys.exit("the copy of the sources does not configure:\n" + configured.stdout + configured.stderr)
        data = work / "data"
        for component in ("examples", "doc"):
            subprocess.run([cmake, "--install", str(work / "build"), "--component", component, "--prefix",
                            str(data)], check=True, stdout=subprocess.DEVNULL)
        # The copy's examples are those of the source as they are, strays aside.
        compare("with run outputs in examples/", installed_files(data), expected_data(source, problems), problems)

    for problem in problems:
        print(problem, file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
