// Timing of the power flow on the example networks: the whole iteration with
// its log written to a null sink, and one iteration's Jacobian and solve.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "input/network_file.h"
#include "input/wind_farm_file.h"
#include "network/admittance.h"
#include "report/iteration_report.h"
#include "report/report_streams.h"
#include "solver/gauss.h"
#include "solver/joint_iteration.h"
#include "windfarm/generator.h"
#include "windfarm/power_table.h"

namespace {

using namespace windflow;

// Y is derived from the network with the farm already in it, so replacing net or farm alone would
// leave the three out of step.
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
  e.net = with_farm(read_network(network_file, "windsystem.txt", e.farm), e.farm);
  e.Y = build_admittance(e.net);
  return e;
}

const char* const kExamples[] = {"wscc9", "ieee14", "net20"};

void BM_SolvePowerFlow(benchmark::State& state) {
  const Example e = load(kExamples[state.range(0)]);
  // A stream without a buffer is in a failed state from the start, so insertions give up before
  // formatting: the log's calls are timed, its number formatting hardly at all.
  std::ostream null_sink(nullptr);
  ReportStreams out(null_sink, null_sink);
  IterationReport log(out, shown_speed(11));
  JointWorkspace ws(e.net, e.Y);
  const double Pm = mechanical_power(11, e.farm);
  int iterations = 0;
  for (auto _ : state) {
    // The count kept for the label is that of the last pass.
    iterations = solve_power_flow(e.net, e.farm, Pm, ws, log).iterations;
    benchmark::DoNotOptimize(ws.V.data());
  }
  state.SetLabel(std::string(kExamples[state.range(0)]) + ", " + std::to_string(iterations) + " iterations");
}
BENCHMARK(BM_SolvePowerFlow)->DenseRange(0, 2);

void BM_JacobianAndSolve(benchmark::State& state) {
  const Example e = load(kExamples[state.range(0)]);
  JointWorkspace ws(e.net, e.Y);
  // A fixed right-hand side of the workspace's own size, kept apart because the solve overwrites
  // dx.
  const std::vector<double> rhs(ws.dx.size(), 0.01);
  const int w = e.net.index_of(e.farm.bus);
  for (int i = 0; i < e.net.bus_count(); ++i) {
    ws.V[i] = e.net.buses[i].V;
    ws.theta[i] = e.net.buses[i].theta;
  }
  for (auto _ : state) {
    ws.injections.update(ws.V, ws.theta);
    // Must follow the update of the injections, which brings them to the present V and theta. The
    // slip is held fixed, so each pass does the same work.
    form_jacobian(e.farm, w, ws.V[w], -0.005, ws);
    ws.dx = rhs;
    gauss_solve(ws.J, ws.dx);
    benchmark::DoNotOptimize(ws.dx.data());
  }
  state.SetLabel(std::string(kExamples[state.range(0)]) + ", order " + std::to_string(ws.at.order()));
}
BENCHMARK(BM_JacobianAndSolve)->DenseRange(0, 2);

// One joint iteration of the 20-bus example (order 36) beside its floor: a
// tight elimination of the same order and the n(n-1) sine/cosine pairs of the
// angle differences.  Both are timed in the same loop, so the ratio is one
// run's own.
void BM_IterationAgainstFloor(benchmark::State& state) {
  const Example e = load("net20");
  const int n = e.net.bus_count();
  const int w = e.net.index_of(e.farm.bus);
  JointWorkspace ws(e.net, e.Y);
  for (int i = 0; i < n; ++i) {
    ws.V[i] = e.net.buses[i].V;
    ws.theta[i] = e.net.buses[i].theta;
  }
  // The last bus gets no specified active power, and only the first ws.at.m buses get a reactive
  // one. The farm bus's entries are replaced inside the loop by the generator's power.
  for (int i = 0; i < n - 1; ++i) ws.Pspec[i] = e.net.buses[i].Pg - e.net.buses[i].Pl;
  for (int i = 0; i < ws.at.m; ++i) ws.Qspec[i] = e.net.buses[i].Qg - e.net.buses[i].Ql;
  const double Pm = mechanical_power(11, e.farm);
  const int order = ws.at.order();
  // The floor's matrix: the Jacobian at the start, eliminated afresh each time.
  ws.injections.update(ws.V, ws.theta);
  form_jacobian(e.farm, w, ws.V[w], kStartSlip, ws);
  // A copy is needed because the timed solve eliminates ws.J in place.
  const Matrix start = ws.J;
  Matrix A = start;
  std::vector<double> b(order, 0.01);
  using clock = std::chrono::steady_clock;
  clock::duration iteration{}, floor{};
  double sink = 0.0;
  for (auto _ : state) {
    const clock::time_point t0 = clock::now();
    // The correction dx is never added to V or theta and the slip stays at kStartSlip, so each
    // pass times the same first iteration, not a converging run.
    const double Vw = ws.V[w];
    const GeneratorPower gen = generator_power(Vw, kStartSlip, e.farm);
    ws.Pspec[w] = gen.Pe;
    ws.Qspec[w] = gen.Qe;
    ws.injections.update(ws.V, ws.theta);
    // The generator's power and the injections are set before this from the same voltage and slip,
    // so the mismatch belongs to the state the Jacobian is formed at.
    power_mismatch(ws, gen.Pe, Pm);
    form_jacobian(e.farm, w, Vw, kStartSlip, ws);
    gauss_solve(ws.J, ws.dx);
    benchmark::DoNotOptimize(ws.dx.data());
    const clock::time_point t1 = clock::now();
    // Ordered pairs, so both (i, j) and (j, i) are computed: 20 buses give 20 * 19 = 380
    // sine/cosine pairs.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (j != i) {
          const double t = ws.theta[i] - ws.theta[j];
          sink += std::cos(t) + std::sin(t);
        }
    // The elimination below destroys A, so it is restored each time; the copy counts towards the
    // floor's time.
    A = start;
    // Pivots are taken from the diagonal with no row exchange, so start needs nonzero ones there.
    // Each row is scaled by its pivot's reciprocal, which costs one division a row. Column i is
    // not cleared below the pivot because it is not read again. At order 36 the first step updates
    // 35 * 35 = 1225 entries, and all steps together 14910.
    for (int i = 0; i < order; ++i) {
      double* __restrict pivot_row = A.row(i);
      const double pivot = 1.0 / pivot_row[i];
      for (int j = i + 1; j < order; ++j) pivot_row[j] *= pivot;
      for (int k = i + 1; k < order; ++k) {
        // Row k lies below row i, so the two never overlap; __restrict promises this to the
        // compiler, which can then vectorise the update without checking for aliasing.
        double* __restrict row = A.row(k);
        const double f = row[i];
        for (int l = i + 1; l < order; ++l) row[l] -= f * pivot_row[l];
      }
      b[i] *= pivot;
    }
    benchmark::DoNotOptimize(A.row(0));
    // Using the sum keeps the compiler from dropping the sines and cosines.
    benchmark::DoNotOptimize(sink);
    const clock::time_point t2 = clock::now();
    // The benchmark's own time covers both halves of the pass, so each half is summed separately
    // here.
    iteration += t1 - t0;
    floor += t2 - t1;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["iteration_us"] = std::chrono::duration<double, std::micro>(iteration).count() / runs;
  state.counters["floor_us"] = std::chrono::duration<double, std::micro>(floor).count() / runs;
  // Both totals are ticks of one clock over the same passes, so the units cancel: 30 ticks against
  // 10 give 3.0, an iteration costing three times its floor.
  state.counters["ratio"] = static_cast<double>(iteration.count()) / static_cast<double>(floor.count());
  state.SetLabel("net20, order " + std::to_string(order));
}
BENCHMARK(BM_IterationAgainstFloor);

}  // namespace
