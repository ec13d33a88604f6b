"""The studies: the stable branch in lam, the farm's P-V curve in the slip,
and the largest farm at the strongest wind.

The stable branch starts at the network with its farms at zero power (lam = 0,
every slip 0: the machines draw only their magnetising power) and raises lam.
It ends at the first of two events:
  - a nose: lam reaches its largest value (the Jacobian of the flow at fixed
    lam, slips free, is singular; its determinant changes sign);
  - a network fold: the fixed-slip flow itself is singular (the Jacobian of the
    network rows in the angles and magnitudes changes sign; along the P-V curve
    the slip turns back, ds changes sign).
Past either, the state is not the stable one.

The P-V curve is traced separately as the family of fixed-slip flows (one farm),
with its own event tests: the tangent's slip component (network fold) and the
derivative of P along the curve (nose).  Both traces follow the same curve and
must agree.
"""

import dense
from continuation import Curve, Point
from flow_equations import FlowEquations
from machine import Machine, STRONGEST_SPEED

COARSE_STEP = 1e-5  # difference step of the Jacobians that drive Newton
FINE_STEP = 1e-3    # Richardson step for the Jacobians at located events
TOL = 1e-11         # largest residual of every accepted point
FINAL_TOL = 1e-13   # largest residual of a reported point, where rounding allows


def equations(case, N=None, speed=STRONGEST_SPEED):
    """The flow with farm 1 at N machines (the file's N by default)."""
    first = case.farms[0]
    machines = [Machine(first, N if N is not None else first.N, speed)]
    machines += [Machine(f, f.N, speed) for f in case.farms[1:]]
    return FlowEquations(case, machines)


def _sign(M):
    return dense.eliminate(M)[1]


def _unit(size, at, value=1.0):
    v = [0.0] * size
    v[at] = value
    return v


# --- the stable branch in lam ------------------------------------------------

class BranchResult:
    def __init__(self):
        self.start = None        # the zero-power state
        self.operating = None    # the state at lam = 1, when the branch gets there
        self.end = None          # the state at the first event
        self.end_kind = None     # "nose" or "network fold"
        self.points = 0


def lambda_curve(eq):
    return Curve(eq.full_residual, eq.steps(COARSE_STEP), eq.weights(), tol=TOL,
                 fine_steps=eq.steps(FINE_STEP))


class NoZeroPowerState(Exception):
    pass


def zero_power_state(eq, curve):
    try:
        return curve.solve_fixed(eq.start_vector(), eq.lam_at, 0.0, tol=FINAL_TOL)
    except (dense.NoConvergence, dense.SingularMatrix) as e:
        raise NoZeroPowerState("the network has no solution with its farms at zero power "
                               "(Newton from the file's start: %s)" % e)


def follow_branch(eq, find_end=True, verbose=False):
    """Follow the stable branch from lam = 0; stop at lam = 1 unless find_end."""
    curve = lambda_curve(eq)
    result = BranchResult()
    y0 = zero_power_state(eq, curve)
    result.start = y0
    DH0 = curve.jacobian(y0)
    t0 = curve.tangent(DH0, _unit(eq.size, eq.lam_at))
    prev = Point(y0, t0, DH0)
    signs = (_sign(eq.network_block(DH0)), _sign(eq.lam_block(DH0)))

    def det_network(y, DH, p):
        return dense.determinant(eq.network_block(DH))

    def det_lam(y, DH, p):
        return dense.determinant(eq.lam_block(DH))

    def solve_lam_one(a, b_y):
        f = (1.0 - a.y[eq.lam_at]) / (b_y[eq.lam_at] - a.y[eq.lam_at])
        start = [u + f * (v - u) for u, v in zip(a.y, b_y)]
        return curve.solve_fixed(start, eq.lam_at, 1.0, tol=FINAL_TOL)

    for pt in curve.follow(y0, t0):
        result.points += 1
        if verbose:
            rep = eq.report(pt.y)
            print("  lam %.6f  slip %s  V_wind %s" % (
                pt.y[eq.lam_at], " ".join("%.6f" % f["slip"] for f in rep["farms"]),
                " ".join("%.6f" % f["V"] for f in rep["farms"])))
        now = (_sign(eq.network_block(pt.DH)), _sign(eq.lam_block(pt.DH)))
        found = []
        if now[0] != signs[0]:
            found.append(("network fold",) + curve.locate(prev, pt, det_network))
        if now[1] != signs[1]:
            found.append(("nose",) + curve.locate(prev, pt, det_lam))
        if found:
            kind, y_end = _first_event(curve, prev, found)
            if result.operating is None and y_end[eq.lam_at] >= 1.0:
                result.operating = solve_lam_one(prev, y_end)
            result.end, result.end_kind = y_end, kind
            return result
        if result.operating is None and pt.y[eq.lam_at] >= 1.0:
            result.operating = solve_lam_one(prev, pt.y)
            if not find_end:
                return result
        prev = pt


# Two events located this close (weighted norm) are one point: a network fold
# whose direction leaves the wind bus voltage unmoved is also the top of P.
COINCIDE = 1e-6


def _distance(curve, e, y):
    return curve.norm([a - b for a, b in zip(e[1], y)])


def _coincide(curve, found):
    return len(found) == 2 and _distance(curve, found[0], found[1][1]) < COINCIDE


def _first_event(curve, prev, found):
    """(kind, y) of the first of the events located in one step."""
    if _coincide(curve, found):
        fold = [e for e in found if e[0] == "network fold"][0]
        return "network fold and nose", fold[1]
    e = min(found, key=lambda e: _distance(curve, e, prev.y))
    return e[0], e[1]


def _last_event(curve, prev, found):
    e = max(found, key=lambda e: _distance(curve, e, prev.y))
    return e[0], e[1]


# --- the P-V curve in the slip (one farm) ------------------------------------

class PVResult:
    def __init__(self):
        self.start = None
        self.end = None
        self.end_kind = None
        self.samples = []      # (slip, V_wind, P) along the trace
        self.states = []       # the traced states themselves
        self.events = []       # (kind, y) in order, when traced beyond the end


def pv_curve(eq, beyond=0, slip_bound=None, verbose=False, start=None, direction=-1.0):
    """Trace the fixed-slip family from s = 0 towards negative slips, or from
    the state `start` (unknowns without lam) in the slip's `direction`.

    Stops at the first event, or after `beyond` more events (or when the slip
    leaves [slip_bound, 0] or the wind bus voltage falls below 0.05).
    """
    if len(eq.machines) != 1:
        raise ValueError("the P-V curve in the slip is for one farm")
    size = eq.size_without_lam
    s_at = eq.slip_at[0]
    w_at = eq.V_at[eq.machines[0].bus]
    curve = Curve(eq.network_residual, eq.steps(COARSE_STEP, with_lam=False),
                  eq.weights(with_lam=False), tol=TOL,
                  fine_steps=eq.steps(FINE_STEP, with_lam=False))
    result = PVResult()
    if start is None:
        y0 = curve.solve_fixed(eq.start_vector()[:size], s_at, 0.0, tol=FINAL_TOL)
    else:
        y0 = curve.solve_fixed(start, s_at, start[s_at], tol=FINAL_TOL)
    result.start = y0
    DH0 = curve.jacobian(y0)
    t0 = curve.tangent(DH0, _unit(size, s_at, direction))

    def power(y):
        return eq.machines[0].power(y[w_at], y[s_at])[0]

    def dP_along(y, t):
        """dP/dtau along the unit tangent t, by Richardson-extrapolated central
        differences (the slip moves by at most 1e-3 of its critical value)."""
        def central(eps):
            up = [a + eps * b for a, b in zip(y, t)]
            down = [a - eps * b for a, b in zip(y, t)]
            return (power(up) - power(down)) / (2 * eps)
        eps = 1e-3
        return (4 * central(eps / 2) - central(eps)) / 3

    def slip_turn(y, DH, p):
        return curve.tangent_with(DH, p)[s_at]

    def power_turn(y, DH, p):
        t = curve.tangent_with(DH, p)   # t_p = 1: the sign does not flip in the bracket
        size = curve.norm(t)
        return dP_along(y, [a / size for a in t])

    prev = Point(y0, t0, DH0)
    prev_signs = (t0[s_at] > 0, dP_along(y0, t0) > 0)
    result.samples.append((y0[s_at], y0[w_at], power(y0)))
    result.states.append(y0)
    if slip_bound is None:
        slip_bound = 4 * eq.machines[0].critical_slip()
    for pt in curve.follow(y0, t0):
        result.samples.append((pt.y[s_at], pt.y[w_at], power(pt.y)))
        result.states.append(pt.y)
        if verbose:
            print("  slip %.8f  V_wind %.6f  P %.8f" % result.samples[-1])
        now = (pt.t[s_at] > 0, dP_along(pt.y, pt.t) > 0)
        found = []
        if now[0] != prev_signs[0]:
            found.append(("network fold",) + curve.locate(prev, pt, slip_turn))
        if now[1] != prev_signs[1]:
            found.append(("nose" if not now[1] else "lowest P",) + curve.locate(prev, pt, power_turn))
        if found:
            found = [_first_event(curve, prev, found)] + \
                ([] if len(found) == 1 or _coincide(curve, found) else [_last_event(curve, prev, found)])
        for kind, y in found:
            if result.end is None:
                result.end, result.end_kind = y, kind
            else:
                result.events.append((kind, y))
        if result.end is not None and (len(result.events) >= beyond):
            return result
        if not slip_bound <= pt.y[s_at] <= 1e-12 or pt.y[w_at] < 0.05:
            return result
        prev, prev_signs = pt, now
    return result


def fixed_slip_power(eq, y):
    """P, slip and V of farm 1 in a state of the fixed-slip family."""
    mc = eq.machines[0]
    s = y[eq.slip_at[0]]
    V = y[eq.V_at[mc.bus]]
    return mc.power(V, s)[0], s, V


def naive_fixed_slip(eq, y_from, slip, max_iter=40):
    """Plain Newton on the fixed-slip flow at `slip`, started from y_from."""
    size = eq.size_without_lam
    s_at = eq.slip_at[0]

    def G(y):
        return eq.network_residual(y) + [y[s_at] - slip]
    start = list(y_from[:size])
    start[s_at] = slip
    y, _ = dense.newton(G, start, eq.steps(COARSE_STEP, with_lam=False), tol=FINAL_TOL,
                        max_iter=max_iter)
    return y


# --- the largest farm ----------------------------------------------------------

def reaches_full_power(case, N):
    eq = equations(case, N, STRONGEST_SPEED)
    try:
        return follow_branch(eq, find_end=False).operating is not None
    except NoZeroPowerState:
        return False  # so many machines that their magnetising power alone is too much


def n_max(case, progress=None):
    """Largest N whose stable branch reaches lam = 1 at the strongest wind."""
    def ok(N):
        answer = reaches_full_power(case, N)
        if progress:
            progress(N, answer)
        return answer
    N = case.farms[0].N
    if ok(N):
        lo, hi = N, 2 * N
        while ok(hi):
            lo, hi = hi, 2 * hi
    else:
        lo, hi = N // 2, N
        while lo >= 1 and not ok(lo):
            lo, hi = lo // 2, lo
        if lo < 1:
            return 0
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if ok(mid):
            lo = mid
        else:
            hi = mid
    return lo
