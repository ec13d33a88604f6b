#include "solver/jacobian.h"

#include "windfarm/generator.h"

namespace windflow {

// With p_ik = G_ik cos theta_ik + B_ik sin theta_ik and
//      q_ik = G_ik sin theta_ik - B_ik cos theta_ik,
// and the row sums over k != i (the slack bus included)
//   SP_i = sum V_k p_ik,   SQ_i = sum V_k q_ik:
//
//   P-angle    diagonal  V_i SQ_i                     off  -V_i V_j q_ij
//   P-voltage  diagonal -V_i SP_i - 2 V_i^2 G_ii      off  -V_i V_j p_ij
//   Q-angle    diagonal -V_i SP_i                     off   V_i V_j p_ij
//   Q-voltage  diagonal -V_i SQ_i + 2 V_i^2 B_ii      off  -V_i V_j q_ij
//
// The generators' powers enter the specified injections of the wind bus w, so
// their slopes (windfarm/generator.h) join rows angle(w) and voltage(w).  The
// slip row is the derivative of F = -(1 - s) Pe, not of the slip mismatch
// Pe - Pm; its sign is why the iteration adds the slip correction.
void form_jacobian(const std::vector<Bus>& buses, const Admittance& Y, const WindFarm& farm, double Vw, double s,
                   SolverWorkspace& ws) {
  const UnknownLayout& at = ws.at;
  const int n = at.n;
  const int m = at.m;
  const int w = farm.bus;
  const Matrix& G = Y.G;
  const Matrix& B = Y.B;
  const Matrix& c = ws.angles.cos;
  const Matrix& sn = ws.angles.sin;
  Matrix& J = ws.J;
  auto p = [&](int i, int k) { return G(i, k) * c(i, k) + B(i, k) * sn(i, k); };
  auto q = [&](int i, int k) { return G(i, k) * sn(i, k) - B(i, k) * c(i, k); };

  for (int i = 1; i <= at.order(); ++i)
    for (int j = 1; j <= at.order(); ++j) J(i, j) = 0.0;
  const GeneratorSlopes d = generator_slopes(Vw, s, farm);

  for (int i = 1; i <= n - 1; ++i) {
    double SP = 0.0;
    double SQ = 0.0;
    for (int k = 1; k <= n; ++k) {
      if (k == i) continue;
      SP += buses[k].V * p(i, k);
      SQ += buses[k].V * q(i, k);
    }
    const double Vi = buses[i].V;
    const bool pq = i <= m;
    for (int j = 1; j <= n - 1; ++j) {
      const double Vj = buses[j].V;
      J(at.angle(i), at.angle(j)) = (j == i) ? Vi * SQ : -Vi * Vj * q(i, j);
      if (pq) J(at.voltage(i), at.angle(j)) = (j == i) ? -Vi * SP : Vi * Vj * p(i, j);
    }
    for (int j = 1; j <= m; ++j) {
      const double Vj = buses[j].V;
      J(at.angle(i), at.voltage(j)) = (j == i) ? -Vi * SP - 2 * Vi * Vi * G(i, i) : -Vi * Vj * p(i, j);
      if (pq) J(at.voltage(i), at.voltage(j)) = (j == i) ? -Vi * SQ + 2 * Vi * Vi * B(i, i) : -Vi * Vj * q(i, j);
    }
  }
  J(at.angle(w), at.slip()) = d.dPe_ds;
  J(at.voltage(w), at.slip()) = d.dQe_ds;
  J(at.angle(w), at.voltage(w)) += d.Vw_dPe_dVw;
  J(at.voltage(w), at.voltage(w)) += d.Vw_dQe_dVw;
  J(at.slip(), at.voltage(w)) = d.Vw_dF_dVw;
  J(at.slip(), at.slip()) = d.dF_ds;
}

}  // namespace windflow
