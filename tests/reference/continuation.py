"""Pseudo-arclength continuation of a curve H(y) = 0, H: R^(k+1) -> R^k.

Each step predicts along the unit tangent t (weighted norm |v|^2 = sum w_i^2
v_i^2) and corrects by Newton's method on

    H(y) = 0,    sum_i w_i^2 t_i (y_i - y_pred_i) = 0,

then accepts the point only when the corrector stayed near its predictor (a
fraction of the step) and the new tangent turned little; otherwise the step is
halved.  This keeps the trace on the branch it started on.

A point of the curve can also be solved with one coordinate held fixed
(y_p = c), which is how events between two accepted points are located.
"""

import math

import dense


class CurveError(Exception):
    pass


class Point:
    def __init__(self, y, t, DH):
        self.y, self.t, self.DH = y, t, DH


class Curve:
    # A step is accepted only if the corrector moved less than this share of
    # the step, and the tangent turned by less than acos(MIN_COS).
    MAX_CORRECTION = 0.2
    MIN_COS = 0.98
    H_MIN = 1e-10
    # Located events are solved as far as rounding allows.
    LOCATE_TOL = 1e-13

    def __init__(self, H, steps, weights, tol=1e-11, fine_steps=None):
        self.H = H
        self.steps = steps            # difference steps of the Jacobian
        self.fine_steps = fine_steps  # steps of the Richardson Jacobian
        self.w2 = [w * w for w in weights]
        self.tol = tol

    # --- pieces ------------------------------------------------------------

    def jacobian(self, y, fine=False):
        if fine:
            return dense.jacobian(self.H, y, self.fine_steps, richardson=True)
        return dense.jacobian(self.H, y, self.steps)

    def norm(self, v):
        return math.sqrt(sum(a * a * b for a, b in zip(v, self.w2)))

    def tangent(self, DH, reference):
        """Unit tangent: DH t = 0 with <t, reference>_W = 1, then normalised."""
        border = [a * b for a, b in zip(reference, self.w2)]
        rhs = [0.0] * len(DH) + [1.0]
        t = dense.solve(DH + [border], rhs)
        size = self.norm(t)
        return [a / size for a in t]

    def tangent_with(self, DH, p):
        """The tangent scaled so that its component p is 1: dy/dy_p."""
        border = [0.0] * len(DH[0])
        border[p] = 1.0
        return dense.solve(DH + [border], [0.0] * len(DH) + [1.0])

    def solve_fixed(self, y_start, p, c, tol=None):
        """A point of the curve with y_p = c, by Newton from y_start."""
        def G(y):
            return self.H(y) + [y[p] - c]
        start = list(y_start)
        start[p] = c
        y, _ = dense.newton(G, start, self.steps, tol=tol or self.tol)
        return y

    def residual(self, y):
        return dense.largest(self.H(y))

    # --- following -----------------------------------------------------------

    def follow(self, y0, t0, h_first=0.005, h_max=0.02, max_points=20000):
        """Accepted points after y0, one by one; the caller stops when it likes."""
        y, t, h = list(y0), list(t0), h_first
        for _ in range(max_points):
            while True:
                if h < self.H_MIN:
                    raise CurveError("step below %g: the curve cannot be followed" % self.H_MIN)
                y_pred = [a + h * b for a, b in zip(y, t)]
                border = [a * b for a, b in zip(t, self.w2)]

                def G(z):
                    return self.H(z) + [sum(b * (zi - pi) for b, zi, pi in zip(border, z, y_pred))]
                try:
                    z, _ = dense.newton(G, y_pred, self.steps, tol=self.tol, max_iter=8)
                except (dense.NoConvergence, dense.SingularMatrix):
                    h /= 2
                    continue
                moved = self.norm([a - b for a, b in zip(z, y_pred)])
                if moved > self.MAX_CORRECTION * h:
                    h /= 2
                    continue
                DH = self.jacobian(z)
                try:
                    t_new = self.tangent(DH, t)
                except dense.SingularMatrix:
                    h /= 2
                    continue
                cos = sum(a * b * w for a, b, w in zip(t, t_new, self.w2))
                if cos < self.MIN_COS:
                    h /= 2
                    continue
                break
            yield Point(z, t_new, DH)
            if moved < 0.02 * h and cos > 0.999:
                h = min(1.5 * h, h_max)
            y, t = z, t_new
        raise CurveError("no end after %d points" % max_points)

    # --- locating an event between two points --------------------------------

    def locate(self, a, b, event, xtol=1e-14):
        """The point between accepted points a and b where event(y, DH, p) = 0.

        The curve is held at one coordinate y_p = c, p the coordinate that
        changes most (weighted) between a and b, and c found by the Illinois
        variant of false position.  event sees a Richardson Jacobian.
        Returns (y, DH).
        """
        p = max(range(len(a.y)), key=lambda i: abs(b.y[i] - a.y[i]) * math.sqrt(self.w2[i]))
        ca, cb = a.y[p], b.y[p]

        def at(c):
            f = (c - ca) / (cb - ca)
            start = [u + f * (v - u) for u, v in zip(a.y, b.y)]
            y = self.solve_fixed(start, p, c, tol=self.LOCATE_TOL)
            DH = self.jacobian(y, fine=True)
            return event(y, DH, p), y, DH

        ga, ya, Da = at(ca)
        gb, yb, Db = at(cb)
        if ga == 0:
            return ya, Da
        if gb == 0:
            return yb, Db
        if (ga > 0) == (gb > 0):
            raise CurveError("the event does not change sign between the points")
        scale = xtol * max(1.0, abs(ca), abs(cb))
        for _ in range(200):
            c = cb - gb * (cb - ca) / (gb - ga)
            gc, yc, Dc = at(c)
            step = abs(c - cb)
            if (gc > 0) != (gb > 0):
                ca, ga = cb, gb
            else:
                ga /= 2
            cb, gb, yb, Db = c, gc, yc, Dc
            if gc == 0 or step <= scale or abs(cb - ca) <= scale:
                break
        return yb, Db
