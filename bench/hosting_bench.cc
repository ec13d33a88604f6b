// Timing of the hosting map on one thread, bus by bus: the farm of
// examples/ieee14/windfarm.txt moved to every k-th PQ bus of a published
// case, as windflow-limit --buses runs it (each job's KLU analyses shared,
// best_solvers_reusing).  Plain C++, no benchmark library:
//
//   windflow_hosting_bench CASE.m FARM.txt [EVERY_KTH [REPEATS]]
//
// prints the buses solved, the milliseconds per bus (the least of REPEATS
// runs) and the factorisations per bus, split by the order of the system
// factorised: Newton's Jacobian (n), the bordered system of the trace (n+1)
// and the network at fixed slips (the determinant's sign).  Run it pinned to
// one core (taskset -c CPU).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sparse/klu_solver.h"
#include "study/hosting.h"
#include "study/plant_input.h"

namespace {

using namespace windflow;
using Clock = std::chrono::steady_clock;

// Every factorisation told to a count kept by the system's order.
class CountingSolver : public LinearSolver {
 public:
  CountingSolver(std::unique_ptr<LinearSolver> inner, long* count) : inner_(std::move(inner)), count_(count) {}
  bool factor(const SparseMatrix& A) override {
    ++*count_;
    return inner_->factor(A);
  }
  bool solve(std::vector<double>& b) override { return inner_->solve(b); }
  int determinant_sign() const override { return inner_->determinant_sign(); }

 private:
  std::unique_ptr<LinearSolver> inner_;
  long* count_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s CASE.m FARM.txt [EVERY_KTH [REPEATS]]\n", argv[0]);
    return 2;
  }
  PlantSources sources;
  sources.case_path = argv[1];
  sources.farm_paths = {argv[2]};
  const int every = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;
  const int repeats = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
  const Plant plant = read_plant(sources);
  std::vector<int> buses;
  const std::vector<int> all = candidate_buses(plant.net);
  for (std::size_t k = 0; k < all.size(); k += every) buses.push_back(all[k]);

  auto counts = std::make_shared<std::map<int, long>>();
  HostingOptions options;
  options.solving.jobs = 1;
  options.solving.one_job = [counts]() -> LinearSolverFactory {
    LinearSolverFactory reusing = best_solvers_reusing();
    return [counts, reusing](int order) -> std::unique_ptr<LinearSolver> {
      return std::make_unique<CountingSolver>(reusing(order), &(*counts)[order]);
    };
  };
  double best_ms = 1e300;
  int solved = 0;
  for (int r = 0; r < repeats; ++r) {
    counts->clear();
    const Clock::time_point start = Clock::now();
    const std::vector<HostingBus> rows = host_farm(plant, buses, options);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    best_ms = std::min(best_ms, ms);
    solved = static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const HostingBus& b) { return b.solved; }));
  }
  const double per_bus = static_cast<double>(buses.size());
  long total = 0;
  for (const auto& c : *counts) total += c.second;
  std::printf("%zu buses (%d solved), every %d-th PQ bus: %.2f ms per bus, %.1f factorisations per bus\n",
              buses.size(), solved, every, best_ms / per_bus, total / per_bus);
  for (const auto& c : *counts)
    if (c.second > 0) std::printf("  order %d: %.1f per bus\n", c.first, c.second / per_bus);
  return 0;
}
