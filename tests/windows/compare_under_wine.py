#!/usr/bin/env python3
"""Runs the Windows build under Wine beside the Linux build and compares.

Usage: compare_under_wine.py LINUX_BUILD WINDOWS_BUILD

Every example at several wind speeds, inputs with CRLF line ends, a UTF-8 byte
order mark and GBK labels, a farm that needs the full Newton method, bad input
and an existing result.txt to be replaced: windflow.exe must write what the
Linux build writes, every line ended by CR LF, the run time aside.  The study
and import programs are run (the sweep twice, over its own files), with a
gnuplot.exe planted in their folder that must never run.  Exits 1 on the first
difference.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = os.path.join(ROOT, "examples")
WINE = shutil.which("wine64") or "/usr/lib/wine/wine64"
SPEEDS = ["0", "5", "11", "17", "21", "12"]
RUN_TIME = re.compile(rb"(\xb3\xcc\xd0\xf2\xba\xc4\xca\xb1[^0-9]*)[0-9.]+(seconds)")  # GBK "程序耗时"


def masked(data):
    return RUN_TIME.sub(rb"\1#\2", data)


def run(command, folder, stdin):
    done = subprocess.run(command, cwd=folder, input=stdin, capture_output=True, timeout=120)
    result = os.path.join(folder, "result.txt")
    report = open(result, "rb").read() if os.path.exists(result) else None
    return done.returncode, done.stdout, done.stderr, report


def compare(name, linux_exe, windows_exe, files, stdin, work):
    results = []
    for side, command in (("linux", [linux_exe]), ("windows", [WINE, windows_exe])):
        folder = os.path.join(work, side)
        os.makedirs(folder, exist_ok=True)  # kept from case to case: result.txt is replaced
        for file_name, data in files.items():
            with open(os.path.join(folder, file_name), "wb") as f:
                f.write(data)
        results.append(run(command, folder, stdin))
    (ls, lout, lerr, lrep), (ws, wout, werr, wrep) = results
    problems = []
    if ls != ws:
        problems.append("status %d on Linux, %d on Windows" % (ls, ws))
    for what, lin, win in (("console", lout, wout), ("result.txt", lrep, wrep), ("standard error", lerr, werr)):
        if lin is None or win is None:
            if (lin is None) != (win is None):
                problems.append("%s written on one side only" % what)
            continue
        if win and what != "standard error":
            lines = win.split(b"\n")[:-1]
            if any(not line.endswith(b"\r") for line in lines):
                problems.append("%s has a line without CR LF" % what)
        if masked(lin) != masked(win.replace(b"\r\n", b"\n")):
            problems.append("%s differs" % what)
    print("%-40s %s" % (name, "same" if not problems else "; ".join(problems)))
    return not problems


def main():
    linux_build, windows_build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    linux_exe = os.path.join(linux_build, "windflow")
    windows_exe = os.path.join(windows_build, "windflow.exe")
    os.environ.setdefault("WINEDEBUG", "-all")
    work = tempfile.mkdtemp(prefix="windflow-wine-")
    os.environ.setdefault("WINEPREFIX", os.path.join(work, "prefix"))
    ok = True
    # A new prefix says so on standard error at its first start: make it first.
    subprocess.run([WINE, "wineboot", "--init"], capture_output=True, timeout=600)
    try:
        for example in sorted(os.listdir(EXAMPLES)):
            folder = os.path.join(EXAMPLES, example)
            if not os.path.isfile(os.path.join(folder, "windsystem.txt")):
                continue
            files = {n: open(os.path.join(folder, n), "rb").read() for n in ("windfarm.txt", "windsystem.txt")}
            for speed in SPEEDS:
                ok &= compare("%s at %s" % (example, speed), linux_exe, windows_exe, files, (speed + "\n").encode(), work)
            # The same files as a Windows editor saves them, with GBK labels.
            farm = b"\xef\xbb\xbf" + files["windfarm.txt"].replace(b"N ", "台数 ".encode("gbk"), 1).replace(b"\n", b"\r\n")
            windows_files = {"windfarm.txt": farm, "windsystem.txt": b"\xef\xbb\xbf" + files["windsystem.txt"].replace(b"\n", b"\r\n")}
            ok &= compare("%s, CRLF, BOM, GBK labels" % example, linux_exe, windows_exe, windows_files, b"11\r\n", work)
        ieee14 = {n: open(os.path.join(EXAMPLES, "ieee14", n), "rb").read() for n in ("windfarm.txt", "windsystem.txt")}
        for turbines in ("400", "600"):  # the full Newton method solves the first and refuses the second
            files = dict(ieee14, **{"windfarm.txt": ieee14["windfarm.txt"].replace(b"N 30\n", b"N " + turbines.encode() + b"\n")})
            ok &= compare("ieee14 with %s turbines" % turbines, linux_exe, windows_exe, files, b"17\n", work)
        bad = dict(ieee14, **{"windsystem.txt": b"3\n1 0 5O 0 0 0 0 0\n"})
        ok &= compare("bad input", linux_exe, windows_exe, bad, b"11\n", work)
        # A Ctrl-Z byte, which a Windows text-mode stream would take for the end of the file.
        stray = dict(ieee14, **{"windsystem.txt": b"3\n1 0 5\x1a 0 0 0 0 0\n"})
        ok &= compare("a Ctrl-Z byte in a token", linux_exe, windows_exe, stray, b"11\n", work)

        # The companion programs start and write their files.
        folder = os.path.join(work, "studies")
        os.makedirs(folder)
        for n, data in ieee14.items():
            open(os.path.join(folder, n), "wb").write(data)
        case = os.path.join(ROOT, "tests", "import", "cases", "ieee14.m")
        shutil.copy(case, folder)
        # A farm file of one's own, saved on Windows: only its wind bus changes.
        own_farm = ieee14["windfarm.txt"].replace(b"bus 3", b"bus 9").replace(b"\n", b"\r\n")
        open(os.path.join(folder, "own-farm.txt"), "wb").write(own_farm)
        # A gnuplot.exe beside the input files is someone's: it never runs (this one would write result.txt).
        shutil.copy(windows_exe, os.path.join(folder, "gnuplot.exe"))
        for command, written in ((["windflow-sweep.exe"], "sweep.csv"), (["windflow-sweep.exe"], "sweep.csv"),
                                 (["windflow-limit.exe"], "summary.csv"),
                                 (["windflow-import.exe", "ieee14.m", "--wind-bus", "7", "--farm", "own-farm.txt",
                                   "--out", "imported"], os.path.join("imported", "busmap.csv"))):
            done = subprocess.run([WINE, os.path.join(windows_build, command[0])] + command[1:], cwd=folder,
                                  capture_output=True, timeout=300)
            present = os.path.exists(os.path.join(folder, written))
            print("%-40s %s" % (command[0], "wrote " + written if done.returncode == 0 and present else
                                 "status %d: %s" % (done.returncode, done.stderr.decode(errors="replace"))))
            ok &= done.returncode == 0 and present
        planted_ran = os.path.exists(os.path.join(folder, "result.txt"))
        print("%-40s %s" % ("a gnuplot.exe in the current folder", "RAN" if planted_ran else "never run"))
        ok &= not planted_ran
        # Replaced as sets, twice over: nothing of the programs' own stays behind.
        left = [n for n in os.listdir(folder) + os.listdir(os.path.join(folder, "imported")) if n.startswith(".")]
        print("%-40s %s" % ("temporary files and journals", "left: " + " ".join(left) if left else "none left"))
        ok &= not left
        imported = open(os.path.join(folder, "imported", "windfarm.txt"), "rb").read()
        kept = imported == own_farm.replace(b"bus 9", b"bus 3")
        print("%-40s %s" % ("windflow-import.exe --farm", "kept every byte but the wind bus" if kept else "CHANGED"))
        ok &= kept
    finally:
        server = shutil.which("wineserver") or "/usr/lib/wine/wineserver64"
        if os.path.exists(server):
            subprocess.run([server, "-k"], capture_output=True)
        shutil.rmtree(work, ignore_errors=True)
    print("Windows build: " + ("the same reports as on Linux" if ok else "DIFFERENCES"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
