// Timing of windflow's joint iteration on the example networks: the whole iteration with
// its log written to a null sink, and one iteration's Jacobian and solve.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "input/network_file.h"
#include "input/wind_farm_file.h"
#include "iteration/gauss.h"
#include "iteration/joint_iteration.h"
#include "network/admittance.h"
#include "report/iteration_report.h"
#include "report/report_streams.h"
#include "windfarm/generator.h"
#include "windfarm/power_table.h"

namespace {

using namespace windflow;

// The admittance matrix Y is built from net after the farm is joined to it, so the three belong
// together: a change to net needs Y built again.
struct Example {
  WindFarm farm;
  Network net;
  Admittance Y;
};

Example load(const std::string& name) {
  const std::string dir = std::string(WINDFLOW_SOURCE_DIR) + "/examples/" + name + "/";
  std::ifstream farm_file(dir + "windfarm.txt");
  Example e;
  e.farm = read_wind_farm(farm_file, "windfarm.txt");
  std::ifstream network_file(dir + "windsystem.txt");
  // The farm has to be read first: both the network reader and with_farm take it, and Y is then
  // built from the joined network.
  e.net = with_farm(read_network(network_file, "windsystem.txt", e.farm), e.farm);
  e.Y = build_admittance(e.net);
  return e;
}

const char* const kExamples[] = {"wscc9", "ieee14", "net20"};

void BM_JointIteration(benchmark::State& state) {
  const Example e = load(kExamples[state.range(0)]);
  NullOutput null_sink;
  ReportStreams out(null_sink, null_sink);
  IterationReport log(out, shown_speed(11));
  // Built once outside the loop, so setting up the workspace is not timed and each pass reuses the
  // same storage.
  JointWorkspace ws(e.net, e.Y);
  const double Pm = mechanical_power(11, e.farm);
  int iterations = 0;
  for (auto _ : state) {
    iterations = solve_by_joint_iteration(e.net, e.farm, Pm, ws, log).iterations;
    benchmark::DoNotOptimize(ws.V.data());
  }
  state.SetLabel(std::string(kExamples[state.range(0)]) + ", " + std::to_string(iterations) + " iterations");
}
// The range 0 to 2 gives the indices into kExamples, so a name added there is run only if the
// range grows too.
BENCHMARK(BM_JointIteration)->DenseRange(0, 2);

void BM_JacobianAndSolve(benchmark::State& state) {
  const Example e = load(kExamples[state.range(0)]);
  JointWorkspace ws(e.net, e.Y);
  const std::vector<double> rhs(ws.dx.size(), 0.01);
  const int w = e.net.index_of(e.farm.bus);
  // V and theta start from the network's own values and the loop never moves them, so each pass
  // forms the Jacobian at the same state.
  for (int i = 0; i < e.net.bus_count(); ++i) {
    ws.V[i] = e.net.buses[i].V;
    ws.theta[i] = e.net.buses[i].theta;
  }
  for (auto _ : state) {
    ws.injections.update(ws.V, ws.theta);
    form_jacobian(e.farm, w, ws.V[w], -0.005, ws);
    // The solve works in place on J and dx, so J is formed again and dx refilled on each pass.
    ws.dx = rhs;
    gauss_solve(ws.J, ws.dx);
    benchmark::DoNotOptimize(ws.dx.data());
  }
  state.SetLabel(std::string(kExamples[state.range(0)]) + ", order " + std::to_string(ws.at.order()));
}
BENCHMARK(BM_JacobianAndSolve)->DenseRange(0, 2);

}  // namespace
