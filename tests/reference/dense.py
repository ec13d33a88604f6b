"""Dense linear algebra and Newton's method with a numerical Jacobian.

Gaussian elimination with partial pivoting (it also gives the sign of the
determinant, which the fold detection watches), central-difference Jacobians
(optionally Richardson-extrapolated, error O(h^4)), and a plain Newton loop.
"""

import math


class SingularMatrix(Exception):
    pass


def eliminate(A, b=None):
    """Solve A x = b by Gaussian elimination with partial pivoting.

    Returns (x, det_sign, log_abs_det); x is None when b is None.  A and b are
    not changed.
    """
    n = len(A)
    M = [list(row) + ([b[r]] if b is not None else []) for r, row in enumerate(A)]
    width = len(M[0])
    sign, log_det = 1, 0.0
    for k in range(n):
        p = max(range(k, n), key=lambda r: abs(M[r][k]))
        pivot = M[p][k]
        if pivot == 0.0 or not math.isfinite(pivot):
            raise SingularMatrix("zero pivot in column %d" % k)
        if p != k:
            M[k], M[p] = M[p], M[k]
            sign = -sign
        if pivot < 0:
            sign = -sign
        log_det += math.log(abs(pivot))
        row_k = M[k]
        for r in range(k + 1, n):
            row_r = M[r]
            f = row_r[k] / pivot
            if f != 0.0:
                for c in range(k + 1, width):
                    row_r[c] -= f * row_k[c]
    if b is None:
        return None, sign, log_det
    x = [0.0] * n
    for k in range(n - 1, -1, -1):
        acc = M[k][n]
        row_k = M[k]
        for c in range(k + 1, n):
            acc -= row_k[c] * x[c]
        x[k] = acc / row_k[k]
    return x, sign, log_det


def solve(A, b):
    return eliminate(A, b)[0]


def determinant(A):
    """sign * exp(log|det|), kept within the range of floats so that its sign
    survives (a root finder only needs the sign and a smooth magnitude)."""
    _, sign, log_det = eliminate(A)
    return sign * math.exp(max(-700.0, min(log_det, 700.0)))


def jacobian(F, y, steps, richardson=False):
    """dF/dy by central differences, one column per unknown, step steps[j].

    With richardson, D = (4 D(h/2) - D(h)) / 3 cancels the h^2 term.
    """
    columns = []
    for j, h in enumerate(steps):
        def central(hj):
            up = list(y)
            down = list(y)
            up[j] += hj
            down[j] -= hj
            return [(a - b) / (2 * hj) for a, b in zip(F(up), F(down))]
        d = central(h)
        if richardson:
            d2 = central(h / 2)
            d = [(4 * a - b) / 3 for a, b in zip(d2, d)]
        columns.append(d)
    rows = len(columns[0])
    return [[columns[j][r] for j in range(len(steps))] for r in range(rows)]


def largest(v):
    return max(abs(x) for x in v)


class NoConvergence(Exception):
    pass


def newton(F, y0, steps, tol=1e-12, floor=1e-10, max_iter=40):
    """Newton's method on a square system; returns (y, largest residual).

    Stops when every residual is within tol, or when the residual has reached
    the rounding floor of its terms (within `floor` and no longer falling).
    """
    y = list(y0)
    r = F(y)
    err = largest(r)
    for _ in range(max_iter):
        if not math.isfinite(err):
            break
        if err <= tol:
            return y, err
        J = jacobian(F, y, steps)
        try:
            dy = solve(J, r)
        except SingularMatrix:
            break
        y_new = [a - b for a, b in zip(y, dy)]
        r_new = F(y_new)
        err_new = largest(r_new)
        if err <= floor and not err_new < 0.5 * err:
            return (y_new, err_new) if err_new < err else (y, err)
        y, r, err = y_new, r_new, err_new
    raise NoConvergence("largest residual %.3g" % err)
