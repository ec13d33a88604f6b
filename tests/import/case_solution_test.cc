// The exact engine on the published cases against the cases' own voltages.
//
// A MATPOWER file carries a voltage for every bus (Vm, Va), but these are
// not an exact solution of the file's own data: on the files' figures,
// MATPOWER's branch model leaves 1.30 p.u. of reactive power unbalanced at
// bus 30 of case118, 9.26 p.u. of active power on the branch 196-2040 of
// case300 and tens of p.u. at the phase shifters of case9241pegase.  So
// each case is made to have its file's voltages as its exact solution:
// every bus injects what MATPOWER's model of the file's branches and shunts
// draws there at those voltages, computed here with complex phasors from
// the file's records.  The engine, on the network as read (taps at the from
// end, phase shifts, charging, shunts, out-of-service branches and isolated
// buses dropped) and from a flat start, must then find the file's voltages
// to the last digits.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <string>
#include <vector>

#include "import/case_model.h"
#include "import/power_case.h"
#include "model/units.h"
#include "network/admittance.h"
#include "solver/exact_newton.h"
#include "solver/flow_equations.h"
#include "sparse/klu_solver.h"
#include "study/flow.h"
#include "support/test_support.h"

namespace windflow {
namespace {

using Complex = std::complex<double>;

Complex phasor(double V, double theta_deg) { return std::polar(V, theta_deg * kPi / 180); }

// The power every bus of the case injects at the file's voltages, per unit
// on 100 MVA, by bus number: S_i = V_i conj(I_i), with each branch
// MATPOWER's pi model behind its tap t = tap e^{j shift} at the from end.
std::map<long long, Complex> injections_at_file_voltages(const PowerCase& c) {
  std::map<long long, Complex> V, S;
  for (const CaseBus& b : c.buses)
    if (b.type != kCaseIsolated) V[b.number] = phasor(b.Vm, b.Va_deg);
  std::map<long long, Complex> I;
  const double to_base = c.baseMVA / kBaseMVA;  // admittances on the case's base to 100 MVA
  for (const CaseBus& b : c.buses)
    if (V.count(b.number)) I[b.number] += Complex(b.Gs, b.Bs) * to_base * V[b.number];
  for (const CaseBranch& br : c.branches) {
    if (!br.in_service) continue;
    const Complex ys = 1.0 / Complex(br.r, br.x) * to_base;
    const Complex charging(0.0, br.b / 2 * to_base);
    const Complex t = std::polar(br.tap == 0.0 ? 1.0 : br.tap, br.shift_deg * kPi / 180);
    const Complex Yff = (ys + charging) / std::norm(t);
    const Complex Ytt = ys + charging;
    const Complex Yft = -ys / std::conj(t);
    const Complex Ytf = -ys / t;
    I[br.from] += Yff * V[br.from] + Yft * V[br.to];
    I[br.to] += Ytf * V[br.from] + Ytt * V[br.to];
  }
  for (const auto& [number, Vi] : V) S[number] = Vi * std::conj(I[number]);
  return S;
}

// Every bus at 1 p.u. but where a voltage is held, every angle the
// reference bus's.
FlowState flat_start(const Network& net) {
  double reference = 0.0;
  for (const Bus& bus : net.buses)
    if (bus.type == BusType::kSlack) reference = bus.theta;
  FlowState x;
  for (const Bus& bus : net.buses) {
    x.V.push_back(bus.type == BusType::kPQ ? 1.0 : bus.V);
    x.theta.push_back(reference);
  }
  return x;
}

TEST(CaseSolution, TheEngineFindsEachCasesOwnVoltagesWhereTheyAreItsSolution) {
  // Far below the files' seven printed digits, and well above what rows
  // of 1e-10 leave in the state of a network of thousands of buses.
  constexpr double kSameVoltage = 1e-8;
  constexpr double kSameAngleDeg = 1e-6;
  for (const char* file : {"case118.m", "case300.m", "case2383wp.m", "case9241pegase.m"}) {
    SCOPED_TRACE(file);
    const PowerCase pc = read_power_case_file(testing::bench_case(file));
    Network net = network_of_case(pc);
    const std::map<long long, Complex> S = injections_at_file_voltages(pc);
    for (const CaseBus& b : pc.buses) {
      const int k = net.index_of(static_cast<int>(b.number));
      if (k < 0) continue;
      Bus& bus = net.buses[k];
      bus.Pg = S.at(b.number).real() + bus.Pl;
      bus.Qg = S.at(b.number).imag() + bus.Ql;
      if (bus.type != BusType::kPQ) bus.V = b.Vm;
      if (bus.type == BusType::kSlack) bus.theta = b.Va_deg * kPi / 180;
    }
    const Admittance Y = build_admittance(net);
    FlowEquations eq(net, Y, {});
    const LinearSolverFactory klu = [](int order) { return make_klu_solver(order); };
    ExactNewton newton(eq, klu);
    FlowState x = flat_start(net);
    const ExactResult solved = newton.solve(x, 0.0);
    ASSERT_TRUE(solved.converged);
    int compared = 0;
    for (const CaseBus& b : pc.buses) {
      const int k = net.index_of(static_cast<int>(b.number));
      if (k < 0) continue;
      EXPECT_NEAR(x.V[k], b.Vm, kSameVoltage) << "bus " << b.number;
      EXPECT_NEAR(degrees(x.theta[k]), b.Va_deg, kSameAngleDeg) << "bus " << b.number;
      ++compared;
    }
    EXPECT_EQ(compared, net.bus_count());
  }
}

// The file's data as they are, with the generators held at their reactive
// limits as the case's own solution had them (buses 92 and 103 of case118
// sit off their set points there): the published figures to twice their
// last printed digit in Vm, and to 0.35 degrees in Va, since the figures
// leave power unbalanced at bus 30 (1.30 p.u.), bus 17 (0.45) and others,
// which moves the angles 0.02 to 0.31 degrees; bus 30 itself is 0.0175 p.u.
// off.  This checks what the test above replaces: every load, generation
// and reactive limit as read.
TEST(CaseSolution, Case118HasItsPublishedVoltagesWithItsGeneratorsAtTheirLimits) {
  constexpr double kPrintedVm = 2e-3;
  constexpr double kShiftedVaDeg = 0.35;
  constexpr long long kUnbalancedBus = 30;
  const PowerCase pc = read_power_case_file(testing::bench_case("case118.m"));
  Plant plant;
  plant.as_written = network_of_case(pc);
  plant.net = plant.as_written;
  plant.network_source = pc.path;
  plant.from_case = true;
  FlowOptions options;
  options.q_limits = true;
  const FlowStudy study = solve_flow(plant, options, best_solvers());
  ASSERT_TRUE(study.solved);
  for (const CaseBus& b : pc.buses) {
    if (b.number == kUnbalancedBus) continue;
    const int k = study.net.index_of(static_cast<int>(b.number));
    ASSERT_GE(k, 0);
    EXPECT_NEAR(study.x.V[k], b.Vm, kPrintedVm) << "bus " << b.number;
    EXPECT_NEAR(degrees(study.x.theta[k]), b.Va_deg, kShiftedVaDeg) << "bus " << b.number;
  }
  for (int held : {92, 103}) EXPECT_TRUE(study.at_Q_limit[study.net.index_of(held)]) << "bus " << held;
}

}  // namespace
}  // namespace windflow
