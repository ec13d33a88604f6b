#!/usr/bin/env python3
"""Whole-process time and peak memory of a command, from its start to its exit.

    python3 bench/whole_process.py [-n RUNS] [--warmup N] -- COMMAND [ARG ...]

Runs COMMAND (its output thrown away) WARMUP times uncounted, then RUNS times,
and prints the minimum, median and maximum of the wall time (a monotonic
clock around the start and the reaping of the child) and of the peak
resident memory (the kernel's accounting of that child).  A peak cannot read
below that of a child that does nothing (this interpreter's own image before
the exec): that floor is printed too.  Pin it with taskset -c CPU before
COMMAND; quote the medians.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time


def one_run(command):
    start = time.perf_counter()
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{command[0]} exited with status {child.returncode}")
    return wall, usage.ru_maxrss / 1024.0  # ru_maxrss is in KiB on Linux


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("-n", "--runs", type=int, default=30)
    parser.add_argument("--warmup", type=int, default=2)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")
    for _ in range(args.warmup):
        one_run(command)
    runs = [one_run(command) for _ in range(args.runs)]
    walls = [1e3 * w for w, _ in runs]
    peaks = [p for _, p in runs]
    print(f"{args.runs} runs            min   median      max")
    print(f"wall, ms      {min(walls):8.1f} {statistics.median(walls):8.1f} {max(walls):8.1f}")
    print(f"peak, MiB     {min(peaks):8.1f} {statistics.median(peaks):8.1f} {max(peaks):8.1f}")
    print(f"(a peak cannot read below {one_run(['true'])[1]:.1f} MiB here)")


if __name__ == "__main__":
    main()
