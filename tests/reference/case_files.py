"""Reads a folder in the program's input format: windsystem.txt, windfarm.txt
and, for a second farm, windfarm2.txt.

Only the format is shared with the program: white-space separated tokens in a
fixed order, a UTF-8 byte order mark skipped, powers in MW and Mvar turned into
per unit on 100 MVA, a line's fifth value its total charging, a transformer's
fifth value its ratio at the end written negative.
"""

import os

BASE_MVA = 100.0
FLAT_START_BELOW = 1e-8  # a voltage magnitude below this starts at 1.0
UTF8_BOM = b"\xef\xbb\xbf"

PQ, PV, SLACK = 0, 2, 3


class CaseError(Exception):
    """Input the reference cannot use; the message names the file and token."""


class Bus:
    def __init__(self, number, kind, Pl, Ql, Pg, Qg, theta, V):
        self.number = number  # 1-based position in the file
        self.kind = kind      # PQ, PV or SLACK
        self.Pl, self.Ql = Pl, Ql  # load, per unit
        self.Pg, self.Qg = Pg, Qg  # generation, per unit
        self.theta = theta    # radians: start value, the set angle at the slack
        self.V = V            # start value at PQ buses, the set value otherwise


class Branch:
    """A line (pi model) or a transformer with its ideal ratio at one end."""

    def __init__(self, i, j, R, X, fifth):
        self.i, self.j = abs(i), abs(j)
        self.R, self.X = R, X
        self.is_transformer = i < 0 or j < 0
        if self.is_transformer:
            self.K = fifth
            self.ratio_bus = self.i if i < 0 else self.j  # both negative: the first
            self.B_total = 0.0
        else:
            self.K = 1.0
            self.ratio_bus = None
            self.B_total = fifth  # total charging, half at each end

    def series_admittance(self):
        return 1.0 / complex(self.R, self.X)


class Shunt:
    def __init__(self, bus, G, B):
        self.bus, self.G, self.B = bus, G, B


class FarmFile:
    """One farm as written: N machines of the given data in ohms, one machine."""

    def __init__(self, N, bus, shunt_factor, VN, R1, X1, R2, X2, Xm, path):
        self.N, self.bus, self.shunt_factor = N, bus, shunt_factor
        self.VN, self.R1, self.X1, self.R2, self.X2, self.Xm = VN, R1, X1, R2, X2, Xm
        self.path = path

    def per_unit(self, value_ohm, N):
        """Ohms of one machine to per unit of N machines in parallel on 100 MVA."""
        return value_ohm * BASE_MVA / (self.VN * self.VN * N)


class Case:
    def __init__(self, buses, branches, shunts, farms):
        self.buses, self.branches, self.shunts, self.farms = buses, branches, shunts, farms
        self.n = len(buses)
        self.slack = self.n  # the last bus
        self.pq = [b.number for b in buses if b.kind == PQ]
        self.pv = [b.number for b in buses if b.kind == PV]


def _tokens(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise CaseError("%s: cannot open (%s)" % (path, e.strerror))
    if data.startswith(UTF8_BOM):
        data = data[len(UTF8_BOM):]
    return data.split()


class _Reader:
    def __init__(self, path):
        self.path = path
        self.tokens = _tokens(path)
        self.at = 0

    def _next(self, what):
        if self.at >= len(self.tokens):
            raise CaseError("%s: the file ends before %s" % (self.path, what))
        token = self.tokens[self.at]
        self.at += 1
        return token

    def integer(self, what):
        token = self._next(what)
        text = token.decode("ascii", "backslashreplace")
        if not text.lstrip("+-").isdigit():
            raise CaseError("%s: %s should be an integer, read %r" % (self.path, what, text))
        return int(text)

    def real(self, what):
        token = self._next(what)
        text = token.decode("ascii", "backslashreplace")
        try:
            return float(text)
        except ValueError:
            raise CaseError("%s: %s should be a number, read %r" % (self.path, what, text))

    def label(self):
        self._next("a label")


def read_farm(path):
    r = _Reader(path)
    values = []
    names = ["N", "wind bus", "spare", "shunt factor", "VN", "R1", "X1", "R2", "X2", "Xm"]
    for k, name in enumerate(names):
        r.label()
        values.append(r.integer(name) if k < 2 else r.real(name))
    N, bus, _spare, factor, VN, R1, X1, R2, X2, Xm = values
    if N < 1 or VN <= 0 or R2 <= 0 or Xm <= 0 or X1 < 0 or X2 < 0 or X1 + X2 <= 0:
        raise CaseError("%s: machine data no induction machine has" % path)
    return FarmFile(N, bus, factor, VN, R1, X1, R2, X2, Xm, path)


def read_network(path, farms):
    r = _Reader(path)
    n = r.integer("the number of buses")
    if not 2 <= n <= 20:
        raise CaseError("%s: %d buses (2 to 20)" % (path, n))
    buses = []
    for k in range(1, n + 1):
        r.integer("bus %d's number" % k)  # the position is the number
        kind = r.integer("bus %d's type" % k)
        Pl, Ql, Pg, Qg = (r.real("bus %d's powers" % k) / BASE_MVA for _ in range(4))
        theta = r.real("bus %d's angle" % k)
        V = r.real("bus %d's voltage" % k)
        if kind not in (PQ, PV, SLACK):
            raise CaseError("%s: bus %d has type %d" % (path, k, kind))
        if V < -FLAT_START_BELOW:
            raise CaseError("%s: bus %d has a negative voltage" % (path, k))
        if abs(V) < FLAT_START_BELOW:
            V = 1.0
        buses.append(Bus(k, kind, Pl, Ql, Pg, Qg, theta, V))
    kinds = [b.kind for b in buses]
    order = {PQ: 0, PV: 1, SLACK: 2}
    if kinds[-1] != SLACK or kinds.count(SLACK) != 1 or \
            any(order[a] > order[b] for a, b in zip(kinds, kinds[1:])):
        raise CaseError("%s: buses must be PQ, then PV, then the one slack bus" % path)

    branches = []
    for k in range(1, r.integer("the number of branches") + 1):
        i, j = r.integer("branch %d's first end" % k), r.integer("branch %d's second end" % k)
        R, X, fifth = r.real("R"), r.real("X"), r.real("the fifth value")
        if not (1 <= abs(i) <= n and 1 <= abs(j) <= n) or abs(i) == abs(j):
            raise CaseError("%s: branch %d joins %d and %d" % (path, k, i, j))
        if R == 0 and X == 0:
            raise CaseError("%s: branch %d has zero impedance" % (path, k))
        b = Branch(i, j, R, X, fifth)
        if b.is_transformer and b.K == 0:
            raise CaseError("%s: branch %d is a transformer of ratio 0" % (path, k))
        branches.append(b)

    shunts = []
    for k in range(1, r.integer("the number of shunts") + 1):
        bus = r.integer("shunt %d's bus" % k)
        G, B = r.real("G"), r.real("B")
        if not 1 <= bus <= n:
            raise CaseError("%s: shunt %d at bus %d" % (path, k, bus))
        for farm in farms:
            if farm.bus == bus:
                B = farm.shunt_factor * B  # the farm file scales the wind bus's shunts
        shunts.append(Shunt(bus, G, B))

    for farm in farms:
        if not 1 <= farm.bus <= n or buses[farm.bus - 1].kind != PQ:
            raise CaseError("%s: the wind bus %d is not a PQ bus of %s" % (farm.path, farm.bus, path))
    if len({f.bus for f in farms}) != len(farms):
        raise CaseError("%s: two farms at one bus" % path)
    return Case(buses, branches, shunts, farms)


def read_case(folder):
    """The network and its farms: windfarm.txt, and windfarm2.txt if present."""
    farms = [read_farm(os.path.join(folder, "windfarm.txt"))]
    second = os.path.join(folder, "windfarm2.txt")
    if os.path.exists(second):
        farms.append(read_farm(second))
    return read_network(os.path.join(folder, "windsystem.txt"), farms)
