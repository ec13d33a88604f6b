#!/usr/bin/env python3
"""The Python package's speed table, each measure side by side in one run:

1. wf.flow on case9241pegase against the same solve inside the C++
   benchmark (BM_SolveFlow/case9241pegase of windflow_engine_bench), both on
   one core, in turns: the package's overhead (the plant, the result's tables,
   the frames).  Each side's mean time in CPU time (the C++ benchmark's
   cpu_time, the Python thread's) and on the wall clock: on a shared machine
   another process may take turns on the pinned core, which the wall clock
   counts.
2. Four threads each doing 100 flows of case2383wp against one thread doing
   all 400 (the interpreter's lock released inside each solve).
3. wf.hosting of case2383wp on a local cluster of four single-threaded
   workers against one worker (the whole map, or its first --buses buses).

Each figure is the median of the rounds, with the range of the rounds.

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/python_speed.py BUILD [--buses N] [--rounds R]
"""
import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys
import threading
import time
import warnings

HERE = pathlib.Path(__file__).resolve().parent
CASES = HERE / "cases"


def flow_overhead(build, rounds, core):
    """Two rows, CPU time and wall clock: each round's figure the mean time of
    a solve in the C++ benchmark's loop (as it reports it) and of a wf.flow in
    a loop of the same length, run in turns on one core."""
    import windflow as wf
    case = wf.read_case(CASES / "case9241pegase.m")
    farm = wf.read_farm(CASES / "case9241pegase-farm.txt")
    bench = [str(pathlib.Path(build) / "bench" / "windflow_engine_bench"), "--benchmark_filter=BM_SolveFlow/case9241pegase$",
             "--benchmark_format=json", "--benchmark_min_time=2"]
    os.sched_setaffinity(0, {core})
    wf.flow(case, farm)
    clocks = {"CPU time": ("cpu_time", time.thread_time), "wall clock": ("real_time", time.perf_counter)}
    cpp = {clock: [] for clock in clocks}
    py = {clock: [] for clock in clocks}
    for _ in range(rounds):
        run = subprocess.run(["taskset", "-c", str(core), *bench], capture_output=True, text=True, check=True)
        result = json.loads(run.stdout)["benchmarks"][0]
        for clock, (field, _) in clocks.items():
            cpp[clock].append(result[field] / {"ns": 1e6, "us": 1e3, "ms": 1.0}[result["time_unit"]])
        flows, cpu, wall = 0, time.thread_time(), time.perf_counter()
        while time.thread_time() - cpu < 2.0:
            wf.flow(case, farm)
            flows += 1
        py["CPU time"].append((time.thread_time() - cpu) * 1e3 / flows)
        py["wall clock"].append((time.perf_counter() - wall) * 1e3 / flows)
    os.sched_setaffinity(0, set(range(os.cpu_count())))
    rows = []
    for clock in clocks:
        c, p = statistics.median(cpp[clock]), statistics.median(py[clock])
        overheads = [100 * (b / a - 1) for a, b in zip(cpp[clock], py[clock])]  # each round's pair, side by side
        rows.append(f"| wf.flow on case9241pegase against solve_flow in the C++ benchmark ({clock}) | "
                    f"{p:.1f} ms ({spread(py[clock], 1)}) / {c:.1f} ms ({spread(cpp[clock], 1)}): "
                    f"overhead {100 * (p / c - 1):.1f} % (rounds {spread(overheads, 1)} %) |")
    return "\n".join(rows)


def threads(rounds):
    import windflow as wf
    case = wf.read_case(CASES / "case2383wp.m")
    farm = wf.read_farm(CASES / "case2383wp-farm.txt")
    wf.flow(case, farm)

    def flows(n):
        for _ in range(n):
            wf.flow(case, farm)

    ratios = []
    for _ in range(rounds):
        t = time.perf_counter()
        flows(400)
        alone = time.perf_counter() - t
        workers = [threading.Thread(target=flows, args=(100,)) for _ in range(4)]
        t = time.perf_counter()
        for w in workers:
            w.start()
        for w in workers:
            w.join()
        together = time.perf_counter() - t
        ratios.append((alone, together))
    alone = statistics.median(a for a, _ in ratios)
    together = statistics.median(b for _, b in ratios)
    speedups = [a / b for a, b in ratios]
    return (f"| 400 flows of case2383wp: one thread against four threads of 100 | {alone:.2f} s / {together:.2f} s = "
            f"{alone / together:.2f}x (rounds {spread(speedups, 2)}x) |")


def spread(values, decimals):
    """The range of the rounds' figures: "lowest..highest"."""
    return f"{min(values):.{decimals}f}..{max(values):.{decimals}f}"


def hosting(buses, rounds):
    import windflow as wf
    from distributed import Client, LocalCluster
    case = wf.read_case(CASES / "case2383wp.m")
    farm = wf.read_farm(CASES / "case2383wp-farm.txt")
    numbers = "all" if buses is None else list(wf.studies._windflow._hosting_buses(case, [farm], None))[:buses]
    timings = {1: [], 4: []}
    maps = {}
    for _ in range(rounds):
        for workers in (1, 4):
            with LocalCluster(n_workers=workers, threads_per_worker=1, host="127.0.0.1", dashboard_address=None,
                              silence_logs=40) as cluster, Client(cluster) as client:
                wf.hosting(case, farm, buses=[3], client=client)  # the workers started and the module loaded
                t = time.perf_counter()
                maps[workers] = wf.hosting(case, farm, buses=numbers, client=client)
                timings[workers].append(time.perf_counter() - t)
    assert maps[1].equals(maps[4])
    n = len(maps[1])
    one, four = statistics.median(timings[1]), statistics.median(timings[4])
    speedups = [a / b for a, b in zip(timings[1], timings[4])]
    return (f"| wf.hosting of case2383wp ({n} buses), local cluster: 1 worker against 4 single-threaded | "
            f"{one:.1f} s / {four:.1f} s = {one / four:.2f}x (rounds {spread(speedups, 2)}x) |")


def main():
    # The benchmark cases' flows hold PV buses beyond their reactive limits,
    # which every flow warns of: the warnings are not what is timed.
    import windflow as wf
    warnings.simplefilter("ignore", wf.WindflowWarning)
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--buses", type=int, default=None, help="the first N buses of the map (default: all)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--core", type=int, default=2, help="the core of the flow's comparison")
    args = parser.parse_args()
    print("| measure | figure |")
    print("|---|---|")
    print(flow_overhead(args.build, args.rounds, args.core), flush=True)
    print(threads(max(1, args.rounds // 2)), flush=True)
    print(hosting(args.buses, max(1, args.rounds // 2)), flush=True)


if __name__ == "__main__":
    sys.exit(main())
