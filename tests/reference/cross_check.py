#!/usr/bin/env python3
"""Checks of the reference itself, each against a figure it does not compute
the same way:

1. Two buses (the farm's bus and the slack through one line, a capacitor and
   the line charging at the farm's bus): the nose, the operating point and
   N_max in closed form from the Thevenin equivalent seen by the rotor branch.
2. examples/ieee14: P_max = 0.454184482 p.u., the figure checked before.
3. fixtures/two_farms: the same state with the two farm files swapped.

    python3 tests/reference/cross_check.py      (status 0 when all agree)
"""

import cmath
import math
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # leave no __pycache__ in the source tree

import studies  # noqa: E402
from case_files import read_case  # noqa: E402
from machine import TURBINE_POWER, STRONGEST_SPEED  # noqa: E402

REPO = os.path.dirname(os.path.dirname(HERE))

# The two-bus case: bus 1 the farm (PQ), bus 2 the slack at E.
E = 1.03
R, X, B_LINE = 0.02, 0.10, 0.04   # line 1-2, total charging B_LINE
G_SH, B_SH, FACTOR = 0.002, 0.10, 1.5
N_FARM = 100
MACHINE = dict(VN=0.69, R1=0.0053, X1=0.0796, R2=0.0064, X2=0.0892, Xm=2.69)

failures = []


def check(name, got, want, rel):
    err = abs(got - want) / max(abs(want), 1e-300)
    ok = err <= rel
    print("  %-42s %-20.13g against %-20.13g rel. diff %.1e %s" % (
        name, got, want, err, "ok" if ok else "FAIL (allowed %.0e)" % rel))
    if not ok:
        failures.append(name)


def write_two_bus(folder):
    with open(os.path.join(folder, "windsystem.txt"), "w") as f:
        f.write("2\n1 0 0 0 0 0 0 0\n2 3 0 0 0 0 0 %r\n" % E)
        f.write("1\n1 2 %r %r %r\n" % (R, X, B_LINE))
        f.write("1\n1 %r %r\n" % (G_SH, B_SH))
    with open(os.path.join(folder, "windfarm.txt"), "w") as f:
        f.write("N %d\nbus 1\nspare 0\nshunt_scale %r\n" % (N_FARM, FACTOR))
        for key in ("VN", "R1", "X1", "R2", "X2", "Xm"):
            f.write("%s %r\n" % (key, MACHINE[key]))


def machine_pu(N):
    """R2, Xk, Xm of N machines in per unit on 100 MVA."""
    scale = 100.0 / (MACHINE["VN"] ** 2 * N)
    return MACHINE["R2"] * scale, (MACHINE["X1"] + MACHINE["X2"]) * scale, MACHINE["Xm"] * scale


def thevenin(N):
    """Source and impedance seen by the rotor branch R2/s + jXk at bus 1:
    the slack E behind the line, with the line's half charging, the shunt and
    the magnetising reactance across bus 1."""
    _, _, Xm = machine_pu(N)
    Z = complex(R, X)
    Y_sh = complex(G_SH, FACTOR * B_SH) + 1j * B_LINE / 2 + 1 / (1j * Xm)
    return E / (1 + Z * Y_sh), Z / (1 + Z * Y_sh)


def closed_form_nose(N):
    """Largest rotor-branch power: z = R2/s against the fixed Z' = Z_th + jXk.
    P(z) = -|E_th|^2 z / ((z + R')^2 + X'^2) peaks at z = -|Z'| with
    P_max = |E_th|^2 / (2 (|Z'| - R'))."""
    R2, Xk, _ = machine_pu(N)
    E_th, Z_th = thevenin(N)
    Zp = Z_th + 1j * Xk
    z = -abs(Zp)
    P_max = abs(E_th) ** 2 / (2 * (abs(Zp) - Zp.real))
    V = abs(E_th) * abs(z + 1j * Xk) / abs(Zp + z)
    return P_max, R2 / z, V


def closed_form_operating_point(N, Pm):
    """Pm ((z + R')^2 + X'^2) + |E_th|^2 z = 0; the stable root is the one of
    larger |z| (smaller |s|)."""
    R2, Xk, Xm = machine_pu(N)
    E_th, Z_th = thevenin(N)
    Zp = Z_th + 1j * Xk
    b = 2 * Pm * Zp.real + abs(E_th) ** 2
    z = (-b - math.sqrt(b * b - 4 * Pm * Pm * abs(Zp) ** 2)) / (2 * Pm)
    I = E_th / (Zp + z)                  # into the rotor branch
    V1 = E_th - Z_th * I                 # bus 1 phasor, the slack at angle 0
    Q = -(abs(V1) ** 2 / Xm + abs(I) ** 2 * Xk)
    Z = complex(R, X)
    I_slack = (E - V1) / Z + 1j * B_LINE / 2 * E
    S_slack = E * I_slack.conjugate()
    return dict(slip=R2 / z, V=abs(V1), angle=math.degrees(cmath.phase(V1)), Q=Q, slack=S_slack)


def closed_form_n_max():
    per_turbine = TURBINE_POWER[STRONGEST_SPEED]
    lo, hi = 1, 2
    while closed_form_nose(hi)[0] >= per_turbine * hi:
        lo, hi = hi, 2 * hi
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if closed_form_nose(mid)[0] >= per_turbine * mid:
            lo = mid
        else:
            hi = mid
    return lo


def two_bus():
    print("Two buses against the closed form:")
    folder = tempfile.mkdtemp()
    try:
        write_two_bus(folder)
        case = read_case(folder)
    finally:
        shutil.rmtree(folder)
    eq = studies.equations(case, N_FARM, STRONGEST_SPEED)
    branch = studies.follow_branch(eq, find_end=True)
    pv = studies.pv_curve(eq)
    P_max, s_max, V_max = closed_form_nose(N_FARM)
    lam_end = eq.report(branch.end)
    P_pv, s_pv, V_pv = studies.fixed_slip_power(eq, pv.end)
    check("P_max, continuation in lam", lam_end["farms"][0]["P"], P_max, 1e-12)
    check("P_max, fixed-slip family", P_pv, P_max, 1e-12)
    check("slip at P_max, continuation in lam", lam_end["farms"][0]["slip"], s_max, 1e-10)
    check("slip at P_max, fixed-slip family", s_pv, s_max, 1e-10)
    check("V_wind at P_max, fixed-slip family", V_pv, V_max, 1e-10)
    Pm = N_FARM * TURBINE_POWER[STRONGEST_SPEED]
    want = closed_form_operating_point(N_FARM, Pm)
    got = eq.report(branch.operating)
    check("operating point: slip", got["farms"][0]["slip"], want["slip"], 1e-11)
    check("operating point: V_wind", got["V"][0], want["V"], 1e-11)
    check("operating point: wind bus angle (deg)", got["theta_deg"][0], want["angle"], 1e-11)
    check("operating point: farm Q", got["farms"][0]["Q"], want["Q"], 1e-11)
    check("operating point: slack P", got["slack"].real, want["slack"].real, 1e-11)
    check("operating point: slack Q", got["slack"].imag, want["slack"].imag, 1e-11)
    check("N_max at 17 m/s", studies.n_max(case), closed_form_n_max(), 0)
    print("  (kinds: %s in lam, %s along the slip)" % (branch.end_kind, pv.end_kind))


def ieee14():
    print("examples/ieee14 against the figure checked before:")
    case = read_case(os.path.join(REPO, "examples", "ieee14"))
    eq = studies.equations(case)
    pv = studies.pv_curve(eq)
    branch = studies.follow_branch(eq, find_end=True)
    check("P_max, fixed-slip family (9 digits)", studies.fixed_slip_power(eq, pv.end)[0], 0.454184482, 1.1e-9)
    check("P_max, continuation in lam (9 digits)", eq.report(branch.end)["farms"][0]["P"], 0.454184482, 1.1e-9)


def swapped_farms():
    print("fixtures/two_farms with its farm files swapped:")
    folder = os.path.join(REPO, "tests", "fixtures", "two_farms")
    case = read_case(folder)
    work = tempfile.mkdtemp()
    try:
        shutil.copy(os.path.join(folder, "windsystem.txt"), work)
        shutil.copy(os.path.join(folder, "windfarm.txt"), os.path.join(work, "windfarm2.txt"))
        shutil.copy(os.path.join(folder, "windfarm2.txt"), os.path.join(work, "windfarm.txt"))
        swapped = read_case(work)
    finally:
        shutil.rmtree(work)
    a = studies.equations(case)
    b = studies.equations(swapped)
    ra = a.report(studies.follow_branch(a, find_end=False).operating)
    rb = b.report(studies.follow_branch(b, find_end=False).operating)
    worst = max(abs(x - y) for x, y in zip(ra["V"] + ra["theta_deg"], rb["V"] + rb["theta_deg"]))
    print("  largest difference of any V or angle (deg): %.1e" % worst)
    if worst > 1e-10:
        failures.append("swapped farms")
    for bus in (1, 2):
        check("swapped: slip of the farm at bus %d" % bus, [f for f in rb["farms"] if f["bus"] == bus][0]["slip"],
              [f for f in ra["farms"] if f["bus"] == bus][0]["slip"], 1e-10)


def main():
    two_bus()
    ieee14()
    swapped_farms()
    if failures:
        print("FAILED: " + ", ".join(failures))
        return 1
    print("all agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
