/*
 * Recomputes power relations from the rounded numbers of a printed report and expects agreement
 * within what rounding can explain. The checks treat the farm's bus alike: its printed load is
 * left out and only its generation counts. Each tolerance grows with the network or with the terms
 * at a bus, so that size alone does not fail a check.
 */
#include "support/report_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "network/admittance.h"

namespace windflow::testing {

// Buses go by their printed numbers, from 1.
void check_power_balance(const Example& e, const PrintedReport& r) {
  const int n = e.net.bus_count();
  double P = 0.0;
  double Q = 0.0;
  for (int k = 1; k <= n; ++k) {
    P += r.buses[k].Pg - (k == e.farm.bus ? 0.0 : r.buses[k].Pl);
    Q += r.buses[k].Qg - (k == e.farm.bus ? 0.0 : r.buses[k].Ql);
  }
  // With 9 buses this is 37 half digits plus 1e-5, or 2.85e-5.
  const double tolerance = (4 * n + 1) * kHalfDigit + 1e-5;
  EXPECT_NEAR(P, r.Ploss, tolerance);
  EXPECT_NEAR(Q, r.Qloss, tolerance);
}

void check_bus_mismatches(const Example& e, const PrintedReport& r) {
  const Admittance y = build_admittance(e.net);
  const double pi = 2 * std::asin(1.0);
  const int n = e.net.bus_count();
  for (int i = 1; i <= n; ++i) {
    double P = 0.0;
    double Q = 0.0;
    double Y_sum = 0.0;
    for (int j = 1; j <= n; ++j) {
      const double t = (r.buses[i].theta_deg - r.buses[j].theta_deg) * pi / 180;
      const double G = y.G(i - 1, j - 1);  // bus k is row k - 1
      const double B = y.B(i - 1, j - 1);
      P += r.buses[j].V * (G * std::cos(t) + B * std::sin(t));
      Q += r.buses[j].V * (G * std::sin(t) - B * std::cos(t));
      Y_sum += std::hypot(G, B);
    }
    P *= r.buses[i].V;
    Q *= r.buses[i].V;
    const double load_P = i == e.farm.bus ? 0.0 : r.buses[i].Pl;
    const double load_Q = i == e.farm.bus ? 0.0 : r.buses[i].Ql;
    // An error in a printed voltage or angle is scaled by the admittances it meets, hence the sum
    // of |Y| along the row; the last two half digits cover the printed generation and load.
    const double tolerance = 1e-5 + 4 * kHalfDigit * Y_sum + 2 * kHalfDigit;
    EXPECT_NEAR(P, r.buses[i].Pg - load_P, tolerance) << "bus " << i;
    EXPECT_NEAR(Q, r.buses[i].Qg - load_Q, tolerance) << "bus " << i;
  }
}

void check_flows_add_up(const Example& e, const PrintedReport& r) {
  const int n = e.net.bus_count();
  // Slot 0 stays unused so that printed bus numbers index directly.
  std::vector<double> P(n + 1, 0.0);
  std::vector<double> Q(n + 1, 0.0);
  std::vector<int> terms(n + 1, 0);
  for (const PrintedBranch& b : r.branches) {
    P[b.i] += b.Pij;
    Q[b.i] += b.Qij;
    P[b.j] += b.Pji;
    Q[b.j] += b.Qji;
    ++terms[b.i];
    ++terms[b.j];
  }
  for (const PrintedShunt& s : r.shunts) {
    P[s.bus] += s.P;
    Q[s.bus] += s.Q;
    ++terms[s.bus];
  }
  for (int i = 1; i <= n; ++i) {
    const double load_P = i == e.farm.bus ? 0.0 : r.buses[i].Pl;
    const double load_Q = i == e.farm.bus ? 0.0 : r.buses[i].Ql;
    // Two branches and a shunt at a bus give three rounded flows, plus generation and load: 5 half
    // digits, 2.5e-6, on top of 1e-5.
    const double tolerance = (terms[i] + 2) * kHalfDigit + 1e-5;
    EXPECT_NEAR(P[i], r.buses[i].Pg - load_P, tolerance) << "bus " << i;
    EXPECT_NEAR(Q[i], r.buses[i].Qg - load_Q, tolerance) << "bus " << i;
  }
}

}  // namespace windflow::testing
