#include "solver/jacobian.h"

#include <cmath>

namespace windflow {
namespace {

// The bracket of the active power sum, p_ik = G_ik cos theta_ik + B_ik sin theta_ik.
double p_term(const Matrix& G, const Matrix& B, const std::vector<Bus>& buses, int i, int k) {
  const double theta_ik = buses[i].theta - buses[k].theta;
  return G(i, k) * std::cos(theta_ik) + B(i, k) * std::sin(theta_ik);
}

// The bracket of the reactive power sum, q_ik = G_ik sin theta_ik - B_ik cos theta_ik.
double q_term(const Matrix& G, const Matrix& B, const std::vector<Bus>& buses, int i, int k) {
  const double theta_ik = buses[i].theta - buses[k].theta;
  return G(i, k) * std::sin(theta_ik) - B(i, k) * std::cos(theta_ik);
}

// SP_i = sum over k != i of V_k p_ik, the slack bus included.
double SP(const Matrix& G, const Matrix& B, const std::vector<Bus>& buses, int n, int i) {
  double sum = 0.0;
  for (int k = 1; k <= n; ++k)
    if (k != i) sum += buses[k].V * p_term(G, B, buses, i, k);
  return sum;
}

// SQ_i = sum over k != i of V_k q_ik.
double SQ(const Matrix& G, const Matrix& B, const std::vector<Bus>& buses, int n, int i) {
  double sum = 0.0;
  for (int k = 1; k <= n; ++k)
    if (k != i) sum += buses[k].V * q_term(G, B, buses, i, k);
  return sum;
}

}  // namespace

// Index ranges: angle of bus j in column j (j = 1..n-1), voltage of PQ bus j in
// column n-1+j (j = 1..m), the slip in column n+m; rows likewise for P, Q and
// the slip equation.
//
// Generator terms at the wind bus w, with Xk = X1 + X2 and D = R2^2 + s^2 Xk^2:
//   Pe = -Vw^2 R2 s / D,  Qe = -(Vw^2/Xm + Vw^2 Xk s^2 / D)
// enter the specified injections of w, so dPe/ds, dQe/ds and Vw dPe/dVw,
// Vw dQe/dVw join rows w and n-1+w.  The slip row is the derivative of
//   F = Vw^2 R2 s (1 - s) / D = -(1 - s) Pe,
// not of the slip mismatch Pe - Pm; its sign is why the iteration adds the
// slip correction.
void form_jacobian(const Matrix& G, const Matrix& B, Matrix& J, const std::vector<Bus>& buses, int n, int m,
                   const WindFarm& farm, double Vw, double s) {
  const int order = n + m;
  const int slip = n + m;
  const int w = farm.bus;
  for (int i = 1; i <= order; ++i)
    for (int j = 1; j <= order; ++j) J(i, j) = 0.0;
  const double Xk = farm.X1 + farm.X2;
  const double R2 = farm.R2;
  const double D = R2 * R2 + s * s * Xk * Xk;

  // P-angle
  for (int i = 1; i <= n - 1; ++i) {
    if (i == w) J(w, slip) = -Vw * Vw * R2 * (R2 * R2 - s * s * Xk * Xk) / (D * D);  // dPe/ds
    const double Vi = buses[i].V;
    for (int j = 1; j <= n - 1; ++j)
      J(i, j) = (j == i) ? Vi * SQ(G, B, buses, n, i) : -Vi * buses[j].V * q_term(G, B, buses, i, j);
  }
  // P-voltage
  for (int i = 1; i <= n - 1; ++i) {
    const double Vi = buses[i].V;
    for (int j = 1; j <= m; ++j) {
      double& entry = J(i, n - 1 + j);
      entry = (j == i) ? -Vi * SP(G, B, buses, n, i) - 2 * Vi * Vi * G(i, i)
                       : -Vi * buses[j].V * p_term(G, B, buses, i, j);
      if (i == w && j == w) entry += -2 * Vw * Vw * R2 * s / D;  // Vw dPe/dVw
    }
  }
  // Q-angle
  for (int i = 1; i <= m; ++i) {
    if (i == w) J(n - 1 + w, slip) = -2 * Vw * Vw * Xk * s * R2 * R2 / (D * D);  // dQe/ds
    const double Vi = buses[i].V;
    for (int j = 1; j <= n - 1; ++j)
      J(n - 1 + i, j) = (j == i) ? -Vi * SP(G, B, buses, n, i) : Vi * buses[j].V * p_term(G, B, buses, i, j);
  }
  // Q-voltage
  for (int i = 1; i <= m; ++i) {
    const double Vi = buses[i].V;
    for (int j = 1; j <= m; ++j) {
      double& entry = J(n - 1 + i, n - 1 + j);
      entry = (j == i) ? -Vi * SQ(G, B, buses, n, i) + 2 * Vi * Vi * B(i, i)
                       : -Vi * buses[j].V * q_term(G, B, buses, i, j);
      if (i == w && j == w) entry += -(2 * Vw * Vw / farm.Xm + 2 * Vw * Vw * Xk * s * s / D);  // Vw dQe/dVw
    }
  }
  // Slip row
  J(slip, n - 1 + w) = 2 * Vw * Vw * R2 * s * (1 - s) / D;                                    // Vw dF/dVw
  J(slip, slip) = Vw * Vw * R2 * ((1 - 2 * s) * R2 * R2 - s * s * Xk * Xk) / (D * D);  // dF/ds
}

}  // namespace windflow
