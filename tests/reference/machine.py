"""The farm of N identical fixed-speed induction machines as one machine.

Equivalent circuit at the terminals: the magnetising reactance Xm in parallel
with the rotor branch R2/s + j Xk, Xk = X1 + X2 (stator resistance neglected).
Per unit of the whole farm on 100 MVA: ohms * 100 / (VN^2 N).  The slip s is
negative while the machines generate.  With D = R2^2 + s^2 Xk^2:

    Pe = -V^2 R2 s / D                   (delivered into the bus)
    Qe = -(V^2 / Xm + V^2 Xk s^2 / D)    (never positive: drawn from the bus)

which is S = -V^2 conj(Y(s)) with Y(s) = 1/(j Xm) + 1/(R2/s + j Xk).
"""

# Per-turbine mechanical power on 100 MVA by wind speed (m/s); 0 is the rated
# speed.  The largest is at 17 m/s.
TURBINE_POWER = {0: 0.006, 5: 0.000375, 7: 0.001164, 9: 0.002694, 11: 0.0045,
                 13: 0.005703, 14: 0.00605, 15: 0.006254, 17: 0.00635,
                 19: 0.00625, 21: 0.00615}
STRONGEST_SPEED = 17


class Machine:
    """One farm at its bus: per-unit data of N machines and its mechanical power."""

    def __init__(self, farm_file, N, speed):
        if speed not in TURBINE_POWER:
            raise ValueError("speed %r m/s is not in the table %s" % (speed, sorted(TURBINE_POWER)))
        self.bus = farm_file.bus
        self.N = N
        self.speed = speed
        self.R2 = farm_file.per_unit(farm_file.R2, N)
        self.Xk = farm_file.per_unit(farm_file.X1 + farm_file.X2, N)
        self.Xm = farm_file.per_unit(farm_file.Xm, N)
        self.Pm = N * TURBINE_POWER[speed]
        self.held = False  # its power stays Pm as lam moves the others'

    def critical_slip(self):
        """The slip of the largest power at a fixed terminal voltage."""
        return -self.R2 / self.Xk

    def power(self, V, s):
        D = self.R2 ** 2 + s * s * self.Xk ** 2
        Pe = -V * V * self.R2 * s / D
        Qe = -(V * V / self.Xm + V * V * self.Xk * s * s / D)
        return Pe, Qe
