#!/usr/bin/env python3
"""Checks the Windows zip's README.txt: GBK text, as a Chinese console and
Notepad read it, every line ended by CR LF, and it tells where gnuplot for
Windows comes from, since the programs draw their plots with it.

Usage: readme_check.py README_TXT
"""
import sys


def main():
    data = open(sys.argv[1], "rb").read()
    problems = []
    try:
        text = data.decode("gbk")
    except UnicodeDecodeError as e:
        problems.append("not GBK: %s" % e)
        text = data.decode("gbk", errors="replace")
    lines = data.split(b"\n")
    if lines[-1] != b"":
        problems.append("the last line has no line end")
    bare = [n for n, line in enumerate(lines[:-1], 1) if not line.endswith(b"\r")]
    if bare:
        problems.append("lines without CR LF: %s" % bare[:10])
    for needed in ("gnuplot", "http://www.gnuplot.info", "SourceForge", "sweep.svg", "limit.svg", "--version"):
        if needed not in text:
            problems.append("does not name %s" % needed)
    if "不画图" in text:
        problems.append("says that the Windows version draws no plots")
    for p in problems:
        print(p)
    print("%d problem(s)" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
