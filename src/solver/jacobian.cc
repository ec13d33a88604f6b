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
  Matrix& J = ws.J;
  const GeneratorSlopes d = generator_slopes(Vw, s, farm);

  for (int i = 1; i <= n - 1; ++i) {
    const double* p = ws.angles.p.row(i);
    const double* q = ws.angles.q.row(i);
    double SP = 0.0;
    double SQ = 0.0;
    for (int k = 1; k <= n; ++k) {
      if (k == i) continue;
      SP += buses[k].V * p[k];
      SQ += buses[k].V * q[k];
    }
    const double Vi = buses[i].V;
    double* __restrict P_row = J.row(at.angle(i));
    for (int j = 1; j <= n - 1; ++j) P_row[at.angle(j)] = (j == i) ? Vi * SQ : -Vi * buses[j].V * q[j];
    for (int j = 1; j <= m; ++j)
      P_row[at.voltage(j)] = (j == i) ? -Vi * SP - 2 * Vi * Vi * G(i, i) : -Vi * buses[j].V * p[j];
    P_row[at.slip()] = 0.0;
    if (i > m) continue;
    double* __restrict Q_row = J.row(at.voltage(i));
    for (int j = 1; j <= n - 1; ++j) Q_row[at.angle(j)] = (j == i) ? -Vi * SP : Vi * buses[j].V * p[j];
    for (int j = 1; j <= m; ++j)
      Q_row[at.voltage(j)] = (j == i) ? -Vi * SQ + 2 * Vi * Vi * B(i, i) : -Vi * buses[j].V * q[j];
    Q_row[at.slip()] = 0.0;
  }
  double* __restrict slip_row = J.row(at.slip());
  for (int j = 1; j <= at.order(); ++j) slip_row[j] = 0.0;

  J(at.angle(w), at.slip()) = d.dPe_ds;
  J(at.voltage(w), at.slip()) = d.dQe_ds;
  J(at.angle(w), at.voltage(w)) += d.Vw_dPe_dVw;
  J(at.voltage(w), at.voltage(w)) += d.Vw_dQe_dVw;
  J(at.slip(), at.voltage(w)) = d.Vw_dF_dVw;
  J(at.slip(), at.slip()) = d.dF_ds;
}

}  // namespace windflow
