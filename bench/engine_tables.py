#!/usr/bin/env python3
"""The tables of bench/README-engine.md from a run of windflow_engine_bench.

    windflow_engine_bench --benchmark_repetitions=5 --benchmark_out=FILE.json ...
    python3 bench/engine_tables.py FILE.json

Every figure is the median over the repetitions.
"""
import json
import re
import sys

CASES = ["case118", "case300", "case2383wp", "case9241pegase"]


def medians(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    return {r["run_name"]: r for r in runs if r.get("aggregate_name") == "median"}


def size_of(run):
    """Buses, order and nonzeros of the Jacobian, from the run's label."""
    m = re.search(r"(\d+) buses, order (\d+), (\d+) nonzeros", run["label"])
    return tuple(int(g) for g in m.groups())


def ms(run):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run["time_unit"]]
    return run["real_time"] * scale


def main(path):
    m = medians(path)
    print("| case | buses | Jacobian order | nonzeros | step, us | step per bus, ns | KLU floor per step, us "
          "| LU flops | floor per flop, ns | the rest per nonzero, ns |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for case in CASES:
        solve, floor = m[f"BM_ExactSolve/{case}"], m[f"BM_ExactSolveFloor/{case}"]
        buses, order, nonzeros = size_of(solve)
        step, floor_step = solve["per_step_us"], floor["per_step_us"]
        print(f"| {case} | {buses} | {order} | {nonzeros} | {step:.1f} | "
              f"{1e3 * step / buses:.0f} | {floor_step:.1f} | {floor['lu_flops']:.0f} | "
              f"{1e3 * floor_step / floor['lu_flops']:.2f} | {1e3 * (step - floor_step) / nonzeros:.1f} |")
    print()
    print("| case | k | solve, ms | floor, ms | solve / floor | solve / floor in one loop |")
    print("|---|---:|---:|---:|---:|---:|")
    for case in CASES:
        solve, floor = m[f"BM_ExactSolve/{case}"], m[f"BM_ExactSolveFloor/{case}"]
        paired = m[f"BM_SolveAgainstFloor/{case}"]
        print(f"| {case} | {solve['k']:.0f} | {ms(solve):.3f} | {ms(floor):.3f} | {ms(solve) / ms(floor):.2f} | {paired['ratio']:.2f} |")
    print()
    print("| network | order | dense, us | KLU, us |")
    print("|---|---:|---:|---:|")
    for net in ["wscc9", "ieee14", "net20", "case118"]:
        dense, klu = m[f"BM_LinearSolver/{net}/dense"], m[f"BM_LinearSolver/{net}/klu"]
        where = net if net.startswith("case") else "examples/" + net
        print(f"| {where} | {dense['order']:.0f} | {1e3 * ms(dense):.2f} | {1e3 * ms(klu):.2f} |")
    print()
    print("| case | reading, ms | patterns, ms | stable branch, ms (factorisations) | whole solution, ms | results, ms |")
    print("|---|---:|---:|---:|---:|---:|")
    for case in CASES:
        branch = m[f"BM_StableBranch/{case}"]
        print(f"| {case} | {ms(m[f'BM_ReadPlant/{case}']):.2f} | {ms(m[f'BM_BuildEquations/{case}']):.2f} | "
              f"{ms(branch):.2f} ({branch['k']:.0f}) | {ms(m[f'BM_SolveFlow/{case}']):.2f} | "
              f"{ms(m[f'BM_WriteResults/{case}']):.2f} |")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: engine_tables.py RUN.json")
    main(sys.argv[1])
