// One power flow of a published case timed in one process, solve after
// solve: compiled natively (bench/CMakeLists.txt) and to WebAssembly
// (web/CMakeLists.txt, run by node), the same source, so that the engine's
// solve in the browser is measured beside its native one.
//
//   windflow_solve_bench CASE.m FARM.txt [RUNS]          (native)
//   node build-web/web/windflow_solve_bench.js CASE.m FARM.txt [RUNS]
//
// Prints the median and the fastest of RUNS calls of solve_flow (default
// 200) at 11 m/s, in milliseconds, the case read once before.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sparse/klu_solver.h"
#include "study/flow.h"
#include "study/plant_input.h"

int main(int argc, char** argv) {
  using namespace windflow;
  if (argc < 3) {
    std::fprintf(stderr, "usage: windflow_solve_bench CASE.m FARM.txt [RUNS]\n");
    return 2;
  }
  PlantSources sources;
  sources.case_path = argv[1];
  sources.farm_paths.push_back(argv[2]);
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 200;
  const Plant plant = read_plant(sources);
  FlowOptions options;
  options.speed_code = 11;
  const LinearSolverFactory solvers = best_solvers();
  std::vector<double> ms;
  int iterations = 0;
  for (int k = 0; k < runs; ++k) {
    const auto start = std::chrono::steady_clock::now();
    const FlowStudy study = solve_flow(plant, options, solvers);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!study.solved) {
      std::fprintf(stderr, "%s: no operating point\n", argv[1]);
      return 3;
    }
    iterations = study.iterations;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("solve_flow %s, %d buses, %d factorisations: median %.3f ms, fastest %.3f ms, %d runs\n", argv[1],
              plant.net.bus_count(), iterations, ms[ms.size() / 2], ms.front(), runs);
  return 0;
}
