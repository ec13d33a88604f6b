#!/usr/bin/env python3
"""Reference power flow of a network with fixed-speed wind farms, on its stable
branch.

    python3 tests/reference/reference_flow.py DIR [--N 514] [--speed 17]
        [--nmax] [--hold-others] [--no-pv] [--pv-beyond K] [--naive-slip=S] [--polish RESULT]
        [--scan-slips=FROM:TO:COUNT] [--pv-from=S] [--without-farms] [--verbose]

DIR holds windsystem.txt and windfarm.txt (and windfarm2.txt for a second farm)
in the program's format.  Printed, with 12 significant digits:
  - the stable operating point at N (farm 1) and the speed: every bus's V and
    angle, each farm's P, Q and slip, the slack bus's P and Q, the losses;
  - the end of the stable branch: lam_max, the farms' power there, its kind;
  - the farm's P-V curve (one farm): P_max, its slip and wind bus voltage;
  - with --nmax: the largest N whose branch reaches lam = 1 at 17 m/s.
Other options:
  --hold-others    lam moves farm 1's power alone, the other farms held at theirs
  --pv-beyond K    trace the P-V curve through K more events past its end
  --naive-slip=S   plain Newton on the fixed-slip flow at S from the zero-power
                   state (what a coarse first sample lands on)
  --polish RESULT  Newton at lam = 1 from the state in the program's report
                   RESULT (result.txt, GBK), to show which solution it is
  --scan-slips=A:B:K
                   plain Newton at K slips from A to B, from the file's
                   start, the zero-power state and 12 states of the traced
                   P-V curve (what a tool that samples the slip would find)
  --pv-from=S      trace the fixed-slip family from its solution at slip S
                   towards slip 0 (another piece of the curve)
  --without-farms  the network without its farms instead: no machines, and
                   at each wind bus neither its shunts (the farm's capacitor)
                   nor its load and generation (a wind bus injects its
                   machines' powers alone): every bus's V, the losses
Only Python 3; no part of the program's code is used.
"""

import argparse
import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # leave no __pycache__ in the source tree

import dense  # noqa: E402
import studies  # noqa: E402
from case_files import Bus, Case, CaseError, read_case, PQ, PV  # noqa: E402
from flow_equations import FlowEquations  # noqa: E402
from continuation import CurveError  # noqa: E402
from machine import STRONGEST_SPEED, TURBINE_POWER  # noqa: E402

KIND_NAME = {PQ: "PQ", PV: "PV"}
# The slip scan leaves out solutions below this wind bus voltage (a fixed-slip
# flow has several of them near zero voltage, none of interest here).
SCAN_V_MIN = 0.05
NUMBER = re.compile(r"-?\d+(?:\.\d+)?")


def g12(x):
    return "%.12g" % x


def print_state(eq, y, title):
    rep = eq.report(y)
    print(title)
    print("  largest residual of every row: %.2e" % dense.largest(eq.full_residual(y)))
    print("  %4s %5s %20s %20s" % ("bus", "type", "V (p.u.)", "angle (deg)"))
    for k, (V, a) in enumerate(zip(rep["V"], rep["theta_deg"])):
        kind = KIND_NAME.get(rep["kinds"][k], "slack")
        print("  %4d %5s %20s %20s" % (k + 1, kind, g12(V), g12(a)))
    for f in rep["farms"]:
        print("  farm at bus %d (N = %d, %g m/s, Pm = %s):" % (f["bus"], f["N"], f["speed"], g12(f["Pm"])))
        print("    P = %s  Q = %s  slip = %s  V = %s" % (g12(f["P"]), g12(f["Q"]), g12(f["slip"]), g12(f["V"])))
    print("  slack bus net injection: P = %s  Q = %s" % (g12(rep["slack"].real), g12(rep["slack"].imag)))
    print("  losses: P = %s  Q = %s" % (g12(rep["losses"].real), g12(rep["losses"].imag)))
    i, j = rep["largest_angle_branch"] or (0, 0)
    print("  largest branch angle: %s deg (branch %d-%d)" % (g12(rep["largest_angle_deg"]), i, j))


def describe_end(eq, kind, y):
    rep = eq.report(y)
    total = sum(f["P"] for f in rep["farms"])
    lines = ["  kind: %s" % {
        "nose": "nose (lam at its largest; the fixed-slip flow is regular there)",
        "network fold": "network fold (the fixed-slip flow is singular; the slip turns back)",
        "network fold and nose": "network fold (the fixed-slip flow is singular; the slip turns back), "
                                 "and lam is at its largest at the same point",
        "lowest P": "lowest P along the curve"}[kind]]
    if rep["lam"] is not None:
        lines.append("  lam_max = %s" % g12(rep["lam"]))
    lines.append("  farms' total power there = %s p.u." % g12(total))
    for f in rep["farms"]:
        lines.append("    farm at bus %d: P = %s  slip = %s  V = %s  (critical slip %s, slip/critical %.4f)" % (
            f["bus"], g12(f["P"]), g12(f["slip"]), g12(f["V"]), g12(f["critical_slip"]),
            f["slip"] / f["critical_slip"]))
    lines.append("  largest branch angle there: %s deg" % g12(rep["largest_angle_deg"]))
    return "\n".join(lines)


def read_program_state(path):
    """Bus V and angle (degrees) and the last logged slip from a report."""
    text = open(path, "rb").read().decode("gbk", "replace")
    slip, buses, log_done = None, {}, False
    for line in text.splitlines():
        if line.startswith("---"):
            log_done = True
            continue
        # numbers may run together ("0.995109-302.356523"), so take them by pattern
        fields = NUMBER.findall(line)
        if len(fields) != len(line.replace("-", " -").split()):
            continue  # a line with words in it
        if not log_done and len(fields) == 3:
            slip = float(fields[1])
        elif log_done and len(fields) == 8 and fields[0].isdigit() and fields[7].isdigit():
            buses[int(fields[0])] = (float(fields[1]), math.radians(float(fields[2])))
    return buses, slip


def polish(eq, path):
    buses, slip = read_program_state(path)
    if slip is None or len(buses) != eq.n:
        raise CaseError("%s: no iteration log or bus table found" % path)
    y = eq.start_vector()
    for bus, at in eq.theta_at.items():
        y[at] = buses[bus][1]
    for bus, at in eq.V_at.items():
        y[at] = buses[bus][0]
    y[eq.slip_at[0]] = slip
    print("The program's state (%s): slip %s, largest residual at lam = 1 as printed: %.2e" % (
        path, g12(slip), dense.largest(eq.full_residual(y[:-1] + [1.0]))))
    curve = studies.lambda_curve(eq)
    y = curve.solve_fixed(y, eq.lam_at, 1.0, tol=studies.FINAL_TOL)
    DH = curve.jacobian(y)
    print_state(eq, y, "The solution of the flow equations at lam = 1 nearest the program's state:")
    zero = studies.zero_power_state(eq, curve)
    DH0 = curve.jacobian(zero)
    same = [dense.eliminate(f(DH))[1] == dense.eliminate(f(DH0))[1]
            for f in (eq.network_block, eq.lam_block)]
    print("  sign of det of the fixed-slip Jacobian as at zero power: %s" % ("yes" if same[0] else "NO"))
    print("  sign of det of the fixed-lam Jacobian as at zero power: %s" % ("yes" if same[1] else "NO"))


def scan_slips(eq, grid):
    """Plain Newton at each slip of a grid from three kinds of start: what a
    tool that samples the slip would find.  A failure means Newton did not
    converge from that start, not that no solution exists."""
    a, b, count = grid.split(":")
    a, b, count = float(a), float(b), int(count)
    size = eq.size_without_lam
    zero = studies.zero_power_state(eq, studies.lambda_curve(eq))[:size]
    flat = eq.start_vector()[:size]
    traced = studies.pv_curve(eq, beyond=1).states
    picks = [traced[round(k * (len(traced) - 1) / 11)] for k in range(12)]
    print("Plain Newton on the fixed-slip flow (P, V_wind; '-' where it does not converge):")
    print("  %12s  %23s  %23s  %s" % ("slip", "from the file's start", "from zero power",
                                      "from 12 states of the traced curve"))

    def attempt(start, s):
        try:
            y = studies.naive_fixed_slip(eq, start, s, max_iter=20)
            P, _, V = studies.fixed_slip_power(eq, y)
            return P, V
        except (dense.NoConvergence, dense.SingularMatrix):
            return None

    def cell(r):
        return "%11.8f %11.8f" % r if r else "%23s" % "-"
    for k in range(count):
        s = a + (b - a) * k / max(1, count - 1)
        found = {}
        for start in picks:
            r = attempt(start, s)
            if r and r[1] >= SCAN_V_MIN:
                found.setdefault(round(r[1], 6), r)
        others = ", ".join("%.8f %.8f" % r for _, r in sorted(found.items(), reverse=True)) or "-"
        print("  %12.6f  %s  %s  %s" % (s, cell(attempt(flat, s)), cell(attempt(zero, s)), others))


def pv_from(eq, slip, beyond):
    """Trace the fixed-slip family from a solution at `slip` towards slip 0."""
    size = eq.size_without_lam
    zero = studies.zero_power_state(eq, studies.lambda_curve(eq))[:size]
    for start in (eq.start_vector()[:size], zero):
        try:
            y = studies.naive_fixed_slip(eq, start, slip)
            break
        except (dense.NoConvergence, dense.SingularMatrix):
            y = None
    if y is None:
        print("No solution found at slip %s to trace from." % g12(slip))
        return
    P, s, V = studies.fixed_slip_power(eq, y)
    print("Fixed-slip family from its solution at slip %s (P = %s, V_wind = %s) towards slip 0:" % (
        g12(s), g12(P), g12(V)))
    pv = studies.pv_curve(eq, beyond=beyond, start=y, direction=+1.0)
    if pv.end is None:
        print("  no event before the slip reaches 0")
        return
    for kind, y in [(pv.end_kind, pv.end)] + pv.events:
        P, s, V = studies.fixed_slip_power(eq, y)
        print("  %s: P = %s at slip %s, V_wind = %s" % (kind, g12(P), g12(s), g12(V)))


def without_farms(case):
    """Newton on the network without its farms, from the file's start."""
    wind = {f.bus for f in case.farms}
    buses = [Bus(b.number, b.kind, 0.0, 0.0, 0.0, 0.0, b.theta, b.V) if b.number in wind else b
             for b in case.buses]
    bare = Case(buses, case.branches, [sh for sh in case.shunts if sh.bus not in wind], [])
    eq = FlowEquations(bare, [])
    y, _ = dense.newton(eq.network_residual, eq.start_vector()[:eq.size_without_lam],
                        eq.steps(studies.COARSE_STEP, with_lam=False), tol=studies.FINAL_TOL)
    print_state(eq, y + [0.0], "The network without its farms:")
    return 0


def main(argv):
    try:
        return run(argv)
    except (dense.NoConvergence, dense.SingularMatrix, CurveError, studies.NoZeroPowerState) as e:
        print("no solution: %s" % e, file=sys.stderr)
        return 3


def run(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("dir")
    ap.add_argument("--N", type=int, help="turbines of farm 1 (default: the file's)")
    ap.add_argument("--speed", type=int, default=STRONGEST_SPEED, choices=sorted(TURBINE_POWER))
    ap.add_argument("--nmax", action="store_true")
    ap.add_argument("--hold-others", action="store_true", help="lam moves farm 1's power alone")
    ap.add_argument("--no-pv", action="store_true", help="leave out the P-V curve")
    ap.add_argument("--pv-beyond", type=int, default=0)
    ap.add_argument("--naive-slip", type=float)
    ap.add_argument("--polish")
    ap.add_argument("--scan-slips")
    ap.add_argument("--pv-from", type=float, help="trace the fixed-slip family from its solution at this slip")
    ap.add_argument("--without-farms", action="store_true")
    ap.add_argument("--verbose", action="store_true")
    args = ap.parse_args(argv)
    try:
        case = read_case(args.dir)
    except CaseError as e:
        print(e, file=sys.stderr)
        return 2
    if args.without_farms:
        return without_farms(case)
    eq = studies.equations(case, args.N, args.speed)
    for mc in eq.machines[1:]:
        mc.held = args.hold_others
    print("Case %s: %d buses, %d branches, %d shunts" % (args.dir, case.n, len(case.branches), len(case.shunts)))
    for mc in eq.machines:
        print("  farm at bus %d: N = %d, R2 = %s, Xk = %s, Xm = %s p.u., Pm = %s p.u. at %d m/s, critical slip %s" % (
            mc.bus, mc.N, g12(mc.R2), g12(mc.Xk), g12(mc.Xm), g12(mc.Pm), mc.speed, g12(mc.critical_slip())))

    if len(eq.machines) != 1 and (args.scan_slips or args.pv_from is not None or args.naive_slip is not None):
        print("--scan-slips, --pv-from and --naive-slip are for one farm", file=sys.stderr)
        return 2
    if args.polish:
        polish(eq, args.polish)
        return 0
    if args.scan_slips:
        scan_slips(eq, args.scan_slips)
        return 0
    if args.pv_from is not None:
        pv_from(eq, args.pv_from, args.pv_beyond)
        return 0
    if args.naive_slip is not None:
        curve = studies.lambda_curve(eq)
        zero = studies.zero_power_state(eq, curve)
        try:
            y = studies.naive_fixed_slip(eq, zero, args.naive_slip)
            P, s, V = studies.fixed_slip_power(eq, y)
            print("Plain Newton at slip %s from the zero-power state: P = %s  V_wind = %s" % (g12(s), g12(P), g12(V)))
        except (dense.NoConvergence, dense.SingularMatrix) as e:
            print("Plain Newton at slip %s from the zero-power state: no convergence (%s)" % (g12(args.naive_slip), e))

    branch = studies.follow_branch(eq, find_end=True, verbose=args.verbose)
    if branch.operating is not None:
        print_state(eq, branch.operating, "Stable operating point (lam = 1):")
    else:
        print("No stable operating point: the branch ends before lam = 1.")
    print("End of the stable branch (continuation in lam, %d points):" % branch.points)
    print(describe_end(eq, branch.end_kind, branch.end))

    if len(eq.machines) == 1 and not args.no_pv:
        pv = studies.pv_curve(eq, beyond=args.pv_beyond, verbose=args.verbose)
        print("Farm's P-V curve (fixed-slip flows from slip 0, %d points):" % len(pv.samples))
        if pv.end is None:
            print("  no nose or fold before the slip reaches 4 times the critical slip")
        else:
            P, s, V = studies.fixed_slip_power(eq, pv.end)
            print("  P_max = %s p.u. at slip %s, V_wind = %s, %s" % (g12(P), g12(s), g12(V), pv.end_kind))
        for kind, y in pv.events:
            P, s, V = studies.fixed_slip_power(eq, y)
            print("  then %s: P = %s at slip %s, V_wind = %s" % (kind, g12(P), g12(s), g12(V)))

    if args.nmax:
        def progress(N, ok):
            if args.verbose:
                print("  N = %d: %s" % (N, "reaches lam = 1" if ok else "ends before lam = 1"))
        N = studies.n_max(case, progress)
        print("N_max at %d m/s (%s p.u. per turbine) = %d" % (STRONGEST_SPEED, g12(TURBINE_POWER[STRONGEST_SPEED]), N))
        for k in (N, N + 1):
            eqk = studies.equations(case, k, STRONGEST_SPEED)
            b = studies.follow_branch(eqk, find_end=True)
            rep = eqk.report(b.end)
            print("  N = %d: lam_max = %s (%s), farms' power there %s p.u., strongest-wind power %s" % (
                k, g12(rep["lam"]), b.end_kind, g12(sum(f["P"] for f in rep["farms"])),
                g12(sum(mc.Pm for mc in eqk.machines))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
