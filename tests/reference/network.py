"""The nodal admittance matrix and the bus power injections, textbook style.

Line i-j of series admittance y = 1/(R + jX) and total charging b (pi model):
    Y_ii += y + j b/2,  Y_jj += y + j b/2,  Y_ij = Y_ji += -y
Transformer with its ideal ratio K at end p, the series admittance y at end q:
    Y_pp += y / K^2,    Y_qq += y,          Y_pq = Y_qp += -y / K
Shunt G + jB (B > 0 capacitive) at bus i:
    Y_ii += G + jB
Parallel branches simply add.  Bus injection S_i = V_i conj(sum_k Y_ik V_k).
"""

import cmath
import math


def admittance(case):
    """Dense n x n complex matrix, index 0 for bus 1."""
    n = case.n
    Y = [[0j] * n for _ in range(n)]
    for br in case.branches:
        i, j = br.i - 1, br.j - 1
        y = br.series_admittance()
        if br.is_transformer:
            p = br.ratio_bus - 1
            q = j if p == i else i
            K = br.K
            Y[p][p] += y / (K * K)
            Y[q][q] += y
            Y[p][q] += -y / K
            Y[q][p] += -y / K
        else:
            half_charging = 1j * br.B_total / 2
            Y[i][i] += y + half_charging
            Y[j][j] += y + half_charging
            Y[i][j] += -y
            Y[j][i] += -y
    for sh in case.shunts:
        Y[sh.bus - 1][sh.bus - 1] += complex(sh.G, sh.B)
    return Y


def sparse_rows(Y):
    """Each row as a list of (column, entry) with the entry nonzero."""
    return [[(k, y) for k, y in enumerate(row) if y != 0] for row in Y]


def phasors(V, theta):
    return [cmath.rect(v, t) for v, t in zip(V, theta)]


def injections(rows, E):
    """Complex power injected into the network at each bus."""
    S = []
    for i, row in enumerate(rows):
        current = 0j
        for k, y in row:
            current += y * E[k]
        S.append(E[i] * current.conjugate())
    return S


def branch_flows(case, E):
    """(i, j, S_ij, S_ji) of every branch: the power entering it at each end."""
    flows = []
    for br in case.branches:
        i, j = br.i - 1, br.j - 1
        y = br.series_admittance()
        if br.is_transformer:
            # ideal ratio K:1 at the ratio end: that end's voltage enters as V/K
            Ei = E[i] / br.K if br.ratio_bus == br.i else E[i]
            Ej = E[j] / br.K if br.ratio_bus == br.j else E[j]
            Iij = y * (Ei - Ej)
            Sij = Ei * Iij.conjugate()
            Sji = Ej * (-Iij).conjugate()
        else:
            half = 1j * br.B_total / 2
            Sij = E[i] * (y * (E[i] - E[j]) + half * E[i]).conjugate()
            Sji = E[j] * (y * (E[j] - E[i]) + half * E[j]).conjugate()
        flows.append((br.i, br.j, Sij, Sji))
    return flows


def largest_branch_angle(case, theta):
    """The largest |theta_i - theta_j| over the branches, taken within one
    turn (-pi, pi], radians, and the branch."""
    best = (0.0, None)
    for br in case.branches:
        d = abs(math.remainder(theta[br.i - 1] - theta[br.j - 1], 2 * math.pi))
        if d > best[0]:
            best = (d, (br.i, br.j))
    return best
