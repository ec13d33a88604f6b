"""The power-flow equations of the network with its farms, in polar form.

Unknowns, in this order (the vector y):
    theta_1 .. theta_{n-1}     angles of every bus but the slack (radians)
    V_i for each PQ bus        magnitudes (PV and slack buses hold theirs)
    s_1 .. s_F                 the slip of each farm
    lam                        the share of the farms' mechanical power (optional)

Rows:
    P_i(V, theta) - Pspec_i    every bus but the slack
    Q_i(V, theta) - Qspec_i    every PQ bus
    Pe_k(V_wk, s_k) - lam Pm_k every farm (only with lam; Pe_k - Pm_k for a held one)

Pspec = Pg - Pl and Qspec = Qg - Ql, except at a wind bus, which injects its
machines' Pe and Qe alone (its own load and generation take no part).
"""

import math

import network
from case_files import PQ


class FlowEquations:
    def __init__(self, case, machines):
        self.case = case
        self.machines = machines
        self.rows = network.sparse_rows(network.admittance(case))
        n = case.n
        self.n = n
        self.pq = case.pq
        self.m = len(self.pq)
        self.wind = {mc.bus: k for k, mc in enumerate(machines)}
        # positions in y
        self.theta_at = {bus: bus - 1 for bus in range(1, n)}
        self.V_at = {bus: n - 1 + k for k, bus in enumerate(self.pq)}
        self.slip_at = [n - 1 + self.m + k for k in range(len(machines))]
        self.lam_at = n - 1 + self.m + len(machines)
        self.size_without_lam = self.lam_at
        self.size = self.lam_at + 1
        self.network_rows = n - 1 + self.m

    # --- the state ---------------------------------------------------------

    def start_vector(self):
        """File voltages and angles, slips 0, lam 0."""
        buses = self.case.buses
        y = [buses[b - 1].theta for b in range(1, self.n)]
        y += [buses[b - 1].V for b in self.pq]
        y += [0.0] * len(self.machines)
        y += [0.0]
        return y

    def voltages(self, y):
        """(V, theta) of every bus, index 0 for bus 1."""
        buses = self.case.buses
        V = [b.V for b in buses]
        theta = [b.theta for b in buses]
        for bus, at in self.theta_at.items():
            theta[bus - 1] = y[at]
        for bus, at in self.V_at.items():
            V[bus - 1] = y[at]
        return V, theta

    def slips(self, y):
        return [y[at] for at in self.slip_at]

    def machine_powers(self, y):
        V, _ = self.voltages(y)
        return [mc.power(V[mc.bus - 1], y[at]) for mc, at in zip(self.machines, self.slip_at)]

    # --- the rows ----------------------------------------------------------

    def network_residual(self, y):
        V, theta = self.voltages(y)
        S = network.injections(self.rows, network.phasors(V, theta))
        specified = []
        for bus in self.case.buses:
            specified.append(complex(bus.Pg - bus.Pl, bus.Qg - bus.Ql))
        for mc, at in zip(self.machines, self.slip_at):
            Pe, Qe = mc.power(V[mc.bus - 1], y[at])
            specified[mc.bus - 1] = complex(Pe, Qe)
        r = [S[b - 1].real - specified[b - 1].real for b in range(1, self.n)]
        r += [S[b - 1].imag - specified[b - 1].imag for b in self.pq]
        return r

    def farm_residual(self, y):
        lam = y[self.lam_at]
        return [Pe - (mc.Pm if mc.held else lam * mc.Pm) for (Pe, _), mc in zip(self.machine_powers(y), self.machines)]

    def full_residual(self, y):
        return self.network_residual(y) + self.farm_residual(y)

    # --- scales for differences and arc length -------------------------------

    def slip_scale(self, k):
        return abs(self.machines[k].critical_slip())

    def steps(self, h, with_lam=True):
        """Difference steps: h for angles, magnitudes and lam, h |s_crit| for slips."""
        steps = [h] * (self.n - 1 + self.m)
        steps += [h * self.slip_scale(k) for k in range(len(self.machines))]
        if with_lam:
            steps.append(h)
        return steps

    def weights(self, with_lam=True):
        """Arc-length weights: a slip counts in units of its critical slip."""
        w = [1.0] * (self.n - 1 + self.m)
        w += [1.0 / self.slip_scale(k) for k in range(len(self.machines))]
        if with_lam:
            w.append(1.0)
        return w

    # --- the parts of a Jacobian the fold detection looks at ----------------

    def network_block(self, DH):
        """Rows of the network, columns of angles and magnitudes: the fixed-slip
        flow's own Jacobian."""
        k = self.network_rows
        return [row[:k] for row in DH[:k]]

    def lam_block(self, DH):
        """Every row, every column but lam: the Jacobian of the flow at fixed lam."""
        return [row[:self.lam_at] for row in DH[:self.lam_at]]

    # --- results -----------------------------------------------------------

    def report(self, y):
        """Everything a reader wants of a solved state, as a dict."""
        V, theta = self.voltages(y)
        E = network.phasors(V, theta)
        S = network.injections(self.rows, E)
        slack = S[self.n - 1]
        angle, where = network.largest_branch_angle(self.case, theta)
        farms = []
        for mc, at, (Pe, Qe) in zip(self.machines, self.slip_at, self.machine_powers(y)):
            farms.append(dict(bus=mc.bus, N=mc.N, speed=mc.speed, Pm=mc.Pm, P=Pe, Q=Qe,
                              slip=y[at], V=V[mc.bus - 1], critical_slip=mc.critical_slip()))
        return dict(V=V, theta_deg=[math.degrees(t) for t in theta], S=S, slack=slack,
                    losses=sum(S, 0j), farms=farms,
                    lam=y[self.lam_at] if len(y) > self.lam_at else None,
                    largest_angle_deg=math.degrees(angle), largest_angle_branch=where,
                    kinds=[b.kind for b in self.case.buses])

    def is_pq(self, bus):
        return self.case.buses[bus - 1].kind == PQ
