// Generators holding a remote bus (RAW IREG), against a Newton solved here
// from the fixture's own numbers: the nodal equations in complex form with
// the held bus's voltage fixed and one unknown reactive power for the
// generators, shared by RMPCT; then the real programs on the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "import/case_model.h"
#include "import/convert.h"
#include "import/fixture_text.h"
#include "import/power_case.h"
#include "model/units.h"
#include "network/admittance.h"
#include "solver/exact_newton.h"
#include "solver/flow_equations.h"
#include "solver/linear_solver.h"
#include "support/test_support.h"

namespace windflow {
namespace {

using testing::import_case;
using testing::replaced;
using Complex = std::complex<double>;

// remote5.raw by hand, per unit on 100 MVA: lines 1-4, 4-5, 1-5 (r, x, total
// b) and the step-up transformers 2-4 (x 0.08) and 3-4 (x 0.10) at ratio 1.
std::vector<std::vector<Complex>> admittance_by_hand() {
  std::vector<std::vector<Complex>> Y(5, std::vector<Complex>(5));
  auto branch = [&](int i, int k, double r, double x, double b) {
    const Complex y = 1.0 / Complex(r, x);
    Y[i][i] += y + Complex(0, b / 2);
    Y[k][k] += y + Complex(0, b / 2);
    Y[i][k] -= y;
    Y[k][i] -= y;
  };
  branch(0, 3, 0.004, 0.04, 0.06);
  branch(3, 4, 0.006, 0.05, 0.04);
  branch(0, 4, 0.01, 0.09, 0.05);
  branch(1, 3, 0.0, 0.08, 0.0);
  branch(2, 3, 0.0, 0.10, 0.0);
  return Y;
}

struct HandSolution {
  std::vector<double> V, theta;
  double Qc = 0.0;
};

// Newton on the nodal equations of buses 2 to 5 (bus 1 the slack at 1.04):
// the voltages in `fixed` held, the generators of `shares` giving share Qc,
// bus k's reactive row dropped where its own generator holds it (`own`).
// Its Jacobian by central differences, its steps by Gaussian elimination.
HandSolution solve_by_hand(const std::map<int, double>& fixed, const std::map<int, double>& shares, const std::vector<int>& own) {
  const auto Y = admittance_by_hand();
  const double Pg[5] = {0, 0.5, 0.3, 0, 0}, Pl[5] = {0, 0, 0, 0.6, 1.2}, Ql[5] = {0, 0, 0, 0.3, 0.45};
  std::vector<int> free_V;  // the buses whose voltage is an unknown
  for (int i = 1; i < 5; ++i)
    if (!fixed.count(i)) free_V.push_back(i);
  auto state = [&](const std::vector<double>& z) {
    HandSolution s{std::vector<double>(5, 1.0), std::vector<double>(5, 0.0), z.back()};
    s.V[0] = 1.04;
    for (const auto& [i, V] : fixed) s.V[i] = V;
    for (int i = 1; i < 5; ++i) s.theta[i] = z[i - 1];
    for (std::size_t k = 0; k < free_V.size(); ++k) s.V[free_V[k]] = z[4 + k];
    return s;
  };
  auto rows = [&](const std::vector<double>& z) {
    const HandSolution s = state(z);
    std::vector<double> F;
    std::vector<Complex> S(5);
    for (int i = 0; i < 5; ++i) {
      Complex I = 0.0;
      for (int k = 0; k < 5; ++k) I += Y[i][k] * std::polar(s.V[k], s.theta[k]);
      S[i] = std::polar(s.V[i], s.theta[i]) * std::conj(I);
    }
    for (int i = 1; i < 5; ++i) F.push_back(S[i].real() - (Pg[i] - Pl[i]));
    for (int i = 1; i < 5; ++i) {
      if (std::find(own.begin(), own.end(), i) != own.end()) continue;
      const double Qg = shares.count(i) ? shares.at(i) * s.Qc : 0.0;
      F.push_back(S[i].imag() - (Qg - Ql[i]));
    }
    return F;
  };
  std::vector<double> z(4 + free_V.size() + 1, 0.0);
  for (std::size_t k = 0; k < free_V.size(); ++k) z[4 + k] = 1.0;
  const std::size_t n = z.size();
  for (int iteration = 0; iteration < 30; ++iteration) {
    std::vector<double> F = rows(z);
    EXPECT_EQ(F.size(), n);
    double largest = 0.0;
    for (double f : F) largest = std::max(largest, std::fabs(f));
    if (largest < 1e-13) break;
    std::vector<std::vector<double>> J(n, std::vector<double>(n + 1));
    for (std::size_t c = 0; c < n; ++c) {
      std::vector<double> up = z, down = z;
      up[c] += 1e-7;
      down[c] -= 1e-7;
      const std::vector<double> Fu = rows(up), Fd = rows(down);
      for (std::size_t r = 0; r < n; ++r) J[r][c] = (Fu[r] - Fd[r]) / 2e-7;
    }
    for (std::size_t r = 0; r < n; ++r) J[r][n] = -F[r];
    for (std::size_t c = 0; c < n; ++c) {
      std::size_t pivot = c;
      for (std::size_t r = c + 1; r < n; ++r)
        if (std::fabs(J[r][c]) > std::fabs(J[pivot][c])) pivot = r;
      std::swap(J[c], J[pivot]);
      for (std::size_t r = c + 1; r < n; ++r) {
        const double f = J[r][c] / J[c][c];
        for (std::size_t k = c; k <= n; ++k) J[r][k] -= f * J[c][k];
      }
    }
    for (std::size_t c = n; c-- > 0;) {
      double sum = J[c][n];
      for (std::size_t k = c + 1; k < n; ++k) sum -= J[c][k] * J[k][n];
      J[c][n] = sum / J[c][c];
    }
    for (std::size_t c = 0; c < n; ++c) z[c] += J[c][n];
  }
  return state(z);
}

struct Solved {
  FlowState x;
  Network net;
};

Solved solved(const std::string& text) {
  const PowerCase c = read_power_case(text, "remote5.raw");
  Solved s{FlowState{}, case_model(c).net};
  const Admittance Y = build_admittance(s.net);
  FlowEquations eq(s.net, Y, {});
  const LinearSolverFactory dense = [](int order) { return make_dense_solver(order); };
  ExactNewton newton(eq, dense);
  s.x = eq.start_state();
  EXPECT_TRUE(newton.solve(s.x, 0.0).converged);
  return s;
}

void expect_same(const Solved& s, const HandSolution& hand) {
  for (int i = 0; i < 5; ++i) {
    const int k = s.net.index_of(i + 1);
    EXPECT_NEAR(s.x.V[k], hand.V[i], 1e-10) << "bus " << i + 1;
    EXPECT_NEAR(s.x.theta[k], hand.theta[i], 1e-10) << "bus " << i + 1;
  }
  ASSERT_EQ(s.x.held_Q.size(), 1u);
  EXPECT_NEAR(s.x.held_Q[0], hand.Qc, 1e-10);
}

TEST(RemoteControl, TwoGeneratorsHoldTheBusSharingByRmpct) {
  const Solved s = solved(import_case("remote5.raw"));
  // Bus 4 (index 3) held at 1.02, its generators at buses 2 and 3 giving 60 and 40 %.
  expect_same(s, solve_by_hand({{3, 1.02}}, {{1, 0.6}, {2, 0.4}}, {}));
}

TEST(RemoteControl, OneGeneratorHoldsTheBusTheOtherItsOwn) {
  // Generator 2 at bus 3 holds its own bus (IREG 0) at 1.02.
  const std::string text = replaced(import_case("remote5.raw"), " 3,'1 ',30.0,15.0,40.0,-20.0,1.02,4,", " 3,'1 ',30.0,15.0,40.0,-20.0,1.02,0,");
  expect_same(solved(text), solve_by_hand({{3, 1.02}, {2, 1.02}}, {{1, 1.0}}, {2}));
}

// buses.csv's V_pu and Q_gen_Mvar by bus.
std::map<int, std::vector<double>> bus_figures(const std::string& csv) {
  std::istringstream lines(csv);
  std::string row;
  std::getline(lines, row);
  std::map<int, std::vector<double>> figures;
  while (std::getline(lines, row)) {
    std::vector<std::string> field;
    std::istringstream in(row);
    for (std::string f; std::getline(in, f, ',');) field.push_back(f);
    figures[std::stoi(field[0])] = {std::stod(field[3]), std::stod(field[8])};
  }
  return figures;
}

// The real programs: windflow-flow holds bus 4 at 1.02 with the farm at bus
// 5, the generators' reactive power 60 to 40; windflow-import writes the
// generators holding their own voltages of the file, bus 4 a PQ bus.
TEST(RemoteControl, TheProgramsOnTheFile) {
  testing::TempDir dir;
  dir.write("remote5.raw", import_case("remote5.raw"));
  dir.write("farm.txt", replaced(testing::read_file(testing::bench_case("case118-farm.txt")), "bus 3", "bus 5"));
  const testing::ProgramRun flow = testing::run_in(
      dir, std::string("'") + testing::kWindflowFlow + "' --case remote5.raw --farm farm.txt --out flow");
  ASSERT_EQ(flow.status, 0) << flow.err;
  EXPECT_NE(flow.err.find("note: bus 4's voltage is held at 1.02 p.u. by the generators at bus 2 (60 %) and bus 3 (40 %)"),
            std::string::npos)
      << flow.err;
  const auto figures = bus_figures(dir.read("flow/buses.csv"));
  EXPECT_EQ(figures.at(4)[0], 1.02);
  EXPECT_NEAR(figures.at(2)[1] / figures.at(3)[1], 60.0 / 40.0, 1e-9);
  // With --q-limits and generator 1's Qmax 0.3 Mvar, below its share:
  // held there, generator 2 gives the rest and bus 4 stays at 1.02.
  dir.write("limited.raw", replaced(import_case("remote5.raw"), "50.0,20.0,60.0,-30.0,1.02", "50.0,20.0,0.3,-30.0,1.02"));
  const testing::ProgramRun limited = testing::run_in(
      dir, std::string("'") + testing::kWindflowFlow + "' --case limited.raw --farm farm.txt --q-limits --out limited");
  ASSERT_EQ(limited.status, 0) << limited.err;
  const auto at_limit = bus_figures(dir.read("limited/buses.csv"));
  EXPECT_EQ(at_limit.at(4)[0], 1.02);
  EXPECT_EQ(at_limit.at(2)[1], 0.3);
  EXPECT_GT(at_limit.at(3)[1], figures.at(3)[1]);

  const testing::ProgramRun import = testing::run_in(
      dir, std::string("'") + testing::kWindflowImport + "' remote5.raw --wind-bus 5 --out imported");
  ASSERT_EQ(import.status, 0) << import.err;
  EXPECT_NE(import.out.find("note: the 20-bus format holds a generator's own bus, not bus 4"), std::string::npos) << import.out;
  EXPECT_EQ(dir.read("imported/busmap.csv"), "bus,original_bus,type,name\n1,4,PQ,HV 230\n2,5,PQ,LOAD 230\n3,2,PV,G1 13.8\n"
                                             "4,3,PV,G2 13.8\n5,1,slack,SWING 230\n");
  // Without a farm, the generators at their voltages of the file give bus 4
  // (now bus 1) its set point, to the file's printed digits.
  const Network written = testing::network_as_written(dir.read("imported/windsystem.txt"),
                                                      testing::farm_from(dir.read("imported/windfarm.txt")));
  const Admittance Y = build_admittance(written);
  FlowEquations eq(written, Y, {});
  const LinearSolverFactory dense = [](int order) { return make_dense_solver(order); };
  ExactNewton newton(eq, dense);
  FlowState x = eq.start_state();
  ASSERT_TRUE(newton.solve(x, 0.0).converged);
  EXPECT_NEAR(x.V[0], 1.02, 1e-5);
}

}  // namespace
}  // namespace windflow
