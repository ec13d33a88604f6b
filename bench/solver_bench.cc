// Timing of the power flow on the example networks: the whole iteration with
// its log written to a null sink, and one iteration's Jacobian and solve.
#include <benchmark/benchmark.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "driver/report_streams.h"
#include "input/network_file.h"
#include "input/wind_farm_file.h"
#include "network/admittance.h"
#include "solver/gauss.h"
#include "solver/jacobian.h"
#include "solver/newton.h"
#include "windfarm/power_table.h"

namespace {

using namespace windflow;

struct Example {
  WindFarm farm;
  Network net;
  Matrix G, B;
};

Example load(const std::string& name) {
  const std::string dir = std::string(WINDFLOW_SOURCE_DIR) + "/examples/" + name + "/";
  std::ifstream farm_file(dir + "windfarm.txt");
  Example e;
  e.farm = read_wind_farm(farm_file, "windfarm.txt");
  std::ifstream network_file(dir + "windsystem.txt");
  e.net = read_network(network_file, "windsystem.txt", e.farm);
  e.G = Matrix(e.net.n);
  e.B = Matrix(e.net.n);
  std::vector<Complex> self(e.net.n + 1);
  std::vector<MutualAdmittance> mutual(e.net.nbranch + 1);
  build_admittance(e.net.n, e.net.nbranch, e.net.nshunt, e.net.branches, e.net.shunts, e.G, e.B, self, mutual);
  return e;
}

const char* const kExamples[] = {"wscc9", "ieee14", "net20"};

void BM_SolvePowerFlow(benchmark::State& state) {
  const Example e = load(kExamples[state.range(0)]);
  const int n = e.net.n;
  const int m = e.net.m;
  std::ostream null_sink(nullptr);
  ReportStreams out(null_sink, null_sink);
  std::vector<double> Pspec(n), Qspec(m + 1), dx(n + m + 1);
  Matrix J(n + m);
  const double Pm = e.farm.N * 0.0045;  // 11 m/s
  int iterations = 0;
  for (auto _ : state) {
    std::vector<Bus> buses = e.net.buses;
    iterations = solve_power_flow(n, m, buses, e.G, e.B, Pspec, Qspec, dx, J, e.farm, 11, Pm, out).iterations;
    benchmark::DoNotOptimize(buses.data());
  }
  state.SetLabel(std::string(kExamples[state.range(0)]) + ", " + std::to_string(iterations) + " iterations");
}
BENCHMARK(BM_SolvePowerFlow)->DenseRange(0, 2);

void BM_JacobianAndSolve(benchmark::State& state) {
  const Example e = load(kExamples[state.range(0)]);
  const int n = e.net.n;
  const int m = e.net.m;
  std::vector<double> rhs(n + m + 1, 0.01);
  std::vector<double> dx(n + m + 1);
  Matrix J(n + m);
  const double Vw = e.net.buses[e.farm.bus].V;
  for (auto _ : state) {
    form_jacobian(e.G, e.B, J, e.net.buses, n, m, e.farm, Vw, -0.005);
    dx = rhs;
    gauss_solve(J, dx, n, m);
    benchmark::DoNotOptimize(dx.data());
  }
  state.SetLabel(std::string(kExamples[state.range(0)]) + ", order " + std::to_string(n + m));
}
BENCHMARK(BM_JacobianAndSolve)->DenseRange(0, 2);

}  // namespace
