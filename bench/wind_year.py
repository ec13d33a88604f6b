#!/usr/bin/env python3
"""A year of hourly wind speeds for windflow-series, the same on every run.

The speed follows a Weibull distribution (shape K, scale C m/s) hour by hour,
and one hour's speed is close to the next: a Gaussian AR(1) process with
correlation RHO from hour to hour, carried to the Weibull distribution through
the normal distribution's CDF.  The speeds are written with two decimals.

  python3 bench/wind_year.py [HOURS] > wind.csv       (default 8760)
"""
import math
import random
import sys

K = 2.0      # Weibull shape
C = 8.0      # Weibull scale, m/s
RHO = 0.95   # hour-to-hour correlation of the underlying Gaussian
SEED = 7


def main():
    hours = int(sys.argv[1]) if len(sys.argv) > 1 else 8760
    rng = random.Random(SEED)
    z = 0.0
    out = sys.stdout
    out.write("time,speed_m_s\n")
    for h in range(hours):
        z = RHO * z + math.sqrt(1 - RHO * RHO) * rng.gauss(0.0, 1.0)
        u = 0.5 * (1 + math.erf(z / math.sqrt(2)))
        u = min(max(u, 1e-12), 1 - 1e-12)
        v = C * (-math.log(1 - u)) ** (1 / K)
        day, hour = divmod(h, 24)
        out.write("day %d %02d:00,%.2f\n" % (day + 1, hour, v))


if __name__ == "__main__":
    main()
