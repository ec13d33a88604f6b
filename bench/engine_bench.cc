// Timing of the exact engine on the published cases in bench/cases (118 to
// 9241 buses), each with a farm of 30 machines at its bus 3 (a PQ bus of
// every case) at the strongest wind:
//
//   BM_ReadPlant/<case>        read_plant: the case's text and the farm file
//   BM_BuildEquations/<case>   the admittance matrix and the flow equations
//                              with their Jacobian patterns
//   BM_ExactSolve/<case>       one ExactNewton::solve at lambda = 1 from the
//                              base state (lambda = 0, solved once), its KLU
//                              analysis done before the loop
//   BM_ExactSolveFloor/<case>  the floor of that solve: as many klu_refactor
//                              and klu_solve calls as the solve factorises, on
//                              the Jacobian at its solution, in the pivots and
//                              with the KLU settings of the solve's own solver,
//                              and nothing else
//   BM_SolveAgainstFloor/<case>  the two in one loop, for their ratio
//   BM_StableBranch/<case>     follow_stable_branch to lambda = 1, as
//                              windflow-flow runs it (its analyses included)
//   BM_SolveFlow/<case>        solve_flow: the admittance, the equations,
//                              the stable branch and the solution's powers
//   BM_WriteResults/<case>     the summary and the four CSV files of
//                              windflow-flow, into memory
//   BM_LinearSolver/<net>/<dense|klu>  one factorisation and solve of the
//                              Jacobian by each solver, on the examples and
//                              case118: where the dense solver stops being
//                              the faster (best_solvers, sparse/klu_solver.h)
//
// The counters: k the factorisations of one solve (or trace), per_step_us
// the time of one of them with everything the engine does around it (the
// residuals, the Jacobian's values, the step's trial states), ratio the
// solve's time over its floor's; lu_nonzeros and lu_flops the size of KLU's
// factors and the work of one factorisation.  Run pinned to one core with
// --benchmark_repetitions=5 and take the medians (bench/README-engine.md).
#include <benchmark/benchmark.h>
#include <klu.h>

#include <chrono>
#include <map>
#include <sstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "network/admittance.h"
#include "solver/branch_trace.h"
#include "solver/continuation.h"
#include "solver/exact_newton.h"
#include "solver/flow_equations.h"
#include "solver/sparse_matrix.h"
#include "sparse/klu_solver.h"
#include "study/flow.h"
#include "study/plant_input.h"

namespace {

using namespace windflow;
using Clock = std::chrono::steady_clock;

const char* const kCases[] = {"case118", "case300", "case2383wp", "case9241pegase"};
// The strongest listed wind, windflow-flow's default.
constexpr int kSpeedCode = 17;
constexpr double kFullPower = 1.0;

PlantSources sources_of(const std::string& name) {
  const std::string dir = std::string(WINDFLOW_SOURCE_DIR) + "/bench/cases/";
  PlantSources sources;
  sources.case_path = dir + name + ".m";
  sources.farm_paths = {dir + name + "-farm.txt"};
  return sources;
}

LinearSolverFactory klu_solvers() {
  return [](int order) { return make_klu_solver(order); };
}

// A case ready to solve: the network, its equations, and the base state (the
// farms at zero power) solved, as the stable branch starts from it.
struct SolvedCase {
  Plant plant;
  Admittance Y;
  std::unique_ptr<FlowEquations> eq;
  FlowState base;
  int base_steps = 0;
};

// From the case's own voltages, or else from a flat start, as the stable
// branch does.
bool solve_base(FlowEquations& eq, FlowState& x) {
  ExactNewton newton(eq, klu_solvers());
  const FlowState from_file = x;
  if (newton.solve(x, 0.0).converged) return true;
  x = from_file;
  const Network& net = eq.network();
  for (int i = 0; i < net.bus_count(); ++i) {
    if (net.buses[i].type == BusType::kPQ) x.V[i] = 1.0;
    x.theta[i] = 0.0;
  }
  return newton.solve(x, 0.0).converged;
}

// Each case is read and its base solved once for every benchmark and
// repetition.
SolvedCase& solved_case(const std::string& name) {
  static std::map<std::string, std::unique_ptr<SolvedCase>> cases;
  std::unique_ptr<SolvedCase>& slot = cases[name];
  if (!slot) {
    auto c = std::make_unique<SolvedCase>();
    c->plant = read_plant(sources_of(name));
    c->Y = build_admittance(c->plant.net);
    c->eq = std::make_unique<FlowEquations>(c->plant.net, c->Y, place_farms(c->plant, kSpeedCode));
    c->base = c->eq->start_state();
    if (!solve_base(*c->eq, c->base)) throw std::runtime_error(name + ": no base solution");
    slot = std::move(c);
  }
  return *slot;
}

void set_case_label(benchmark::State& state, const std::string& name, const SolvedCase& c) {
  state.SetLabel(name + ", " + std::to_string(c.plant.net.bus_count()) + " buses, order " +
                 std::to_string(c.eq->order()) + ", " + std::to_string(c.eq->jacobian_pattern().nonzeros()) +
                 " nonzeros");
}

// One exact solve at full power from the base state; the solver's analysis
// and first factorisation are made by a solve before the timed ones.
struct TimedSolve {
  explicit TimedSolve(SolvedCase& c) : newton(*c.eq, klu_solvers()), base(c.base) {
    FlowState x = base;
    if (!newton.solve(x, kFullPower).converged) throw std::runtime_error("no solution at full power");
    solution = x;
  }
  int run() {
    const int before = newton.factorisations();
    x = base;
    if (!newton.solve(x, kFullPower).converged) throw std::runtime_error("no solution at full power");
    benchmark::DoNotOptimize(x.V.data());
    return newton.factorisations() - before;
  }
  ExactNewton newton;
  const FlowState& base;
  FlowState x;
  FlowState solution;
};

// KLU alone: the pivots chosen on the first Jacobian the solve factorises,
// as the solve's own solver chooses them, then `k` refactorisations of the
// Jacobian at the solution in those pivots and their solves, with the
// engine's own settings (set_klu_settings: no row scaling) and nothing else.
class KluFloor {
 public:
  KluFloor(const SparseMatrix& first, const SparseMatrix& A, const std::vector<double>& b)
      : A_(A), b_(b), x_(b) {
    set_klu_settings(common_);
    start_ = A_.column_start();
    row_ = A_.row();
    symbolic_ = klu_analyze(A_.order(), start_.data(), row_.data(), &common_);
    std::vector<double> first_values = first.values();
    if (symbolic_) numeric_ = klu_factor(start_.data(), row_.data(), first_values.data(), symbolic_, &common_);
    if (!numeric_) throw std::runtime_error("KLU cannot factorise the Jacobian");
  }
  ~KluFloor() {
    klu_free_numeric(&numeric_, &common_);
    klu_free_symbolic(&symbolic_, &common_);
  }
  KluFloor(const KluFloor&) = delete;
  KluFloor& operator=(const KluFloor&) = delete;

  // The entries of L and U, and the flops of one factorisation.
  double lu_nonzeros() const { return static_cast<double>(numeric_->lnz + numeric_->unz); }
  double flops() {
    klu_flops(symbolic_, numeric_, &common_);
    return common_.flops;
  }

  void run(int k) {
    for (int i = 0; i < k; ++i) {
      klu_refactor(start_.data(), row_.data(), A_.values().data(), symbolic_, numeric_, &common_);
      x_ = b_;
      klu_solve(symbolic_, numeric_, A_.order(), 1, x_.data(), &common_);
    }
    benchmark::DoNotOptimize(x_.data());
  }

 private:
  SparseMatrix A_;
  std::vector<double> b_;
  std::vector<double> x_;
  std::vector<int> start_;
  std::vector<int> row_;
  klu_common common_;
  klu_symbolic* symbolic_ = nullptr;
  klu_numeric* numeric_ = nullptr;
};

// The floor of a solve from the base state at full power: its first
// Jacobian (at the base state) for the pivots, the Jacobian at its solution
// to refactorise, and the right-hand side of its first step.
std::unique_ptr<KluFloor> floor_at(SolvedCase& c, const FlowState& solution) {
  SparseMatrix first = c.eq->jacobian_pattern();
  c.eq->jacobian(c.base, kFullPower, first);
  SparseMatrix J = c.eq->jacobian_pattern();
  c.eq->jacobian(solution, kFullPower, J);
  std::vector<double> F(c.eq->order());
  c.eq->residual(c.base, kFullPower, F);
  for (double& f : F) f = -f;
  return std::make_unique<KluFloor>(first, J, F);
}

double per_iteration_ms(benchmark::State& state, Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(state.iterations());
}

// k, and the time of one of the k factorisations with all that goes with it.
void set_step_counters(benchmark::State& state, int k, Clock::duration loop) {
  state.counters["k"] = k;
  state.counters["per_step_us"] = 1e3 * per_iteration_ms(state, loop) / k;
}

void BM_ReadPlant(benchmark::State& state, const std::string& name) {
  const PlantSources sources = sources_of(name);
  int buses = 0;
  for (auto _ : state) {
    const Plant plant = read_plant(sources);
    buses = plant.net.bus_count();
    benchmark::DoNotOptimize(plant.net.buses.data());
  }
  state.SetLabel(name + ", " + std::to_string(buses) + " buses");
}

void BM_BuildEquations(benchmark::State& state, const std::string& name) {
  SolvedCase& c = solved_case(name);
  const std::vector<PlacedFarm> placed = place_farms(c.plant, kSpeedCode);
  for (auto _ : state) {
    const Admittance Y = build_admittance(c.plant.net);
    FlowEquations eq(c.plant.net, Y, placed);
    // The trace's bordered system with its pattern, no solver made.
    const BorderedSystem bordered(eq, [](int) { return std::unique_ptr<LinearSolver>(); });
    benchmark::DoNotOptimize(bordered.matrix().values().data());
  }
  set_case_label(state, name, c);
}

void BM_ExactSolve(benchmark::State& state, const std::string& name) {
  SolvedCase& c = solved_case(name);
  TimedSolve solve(c);
  int k = 0;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) k = solve.run();
  set_step_counters(state, k, Clock::now() - start);
  set_case_label(state, name, c);
}

void BM_ExactSolveFloor(benchmark::State& state, const std::string& name) {
  SolvedCase& c = solved_case(name);
  TimedSolve solve(c);
  const int k = solve.run();
  const std::unique_ptr<KluFloor> floor = floor_at(c, solve.solution);
  const Clock::time_point start = Clock::now();
  for (auto _ : state) floor->run(k);
  set_step_counters(state, k, Clock::now() - start);
  state.counters["lu_nonzeros"] = floor->lu_nonzeros();
  state.counters["lu_flops"] = floor->flops();
  set_case_label(state, name, c);
}

// The solve and its floor in turn in the same loop, so that the ratio is
// one run's own and a drift of the machine's speed moves both.
void BM_SolveAgainstFloor(benchmark::State& state, const std::string& name) {
  SolvedCase& c = solved_case(name);
  TimedSolve solve(c);
  const std::unique_ptr<KluFloor> floor = floor_at(c, solve.solution);
  Clock::duration solve_time{}, floor_time{};
  int k = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    k = solve.run();
    const Clock::time_point t1 = Clock::now();
    floor->run(k);
    const Clock::time_point t2 = Clock::now();
    solve_time += t1 - t0;
    floor_time += t2 - t1;
  }
  set_step_counters(state, k, solve_time);
  state.counters["solve_ms"] = per_iteration_ms(state, solve_time);
  state.counters["floor_ms"] = per_iteration_ms(state, floor_time);
  state.counters["ratio"] = static_cast<double>(solve_time.count()) / static_cast<double>(floor_time.count());
  set_case_label(state, name, c);
}

void BM_StableBranch(benchmark::State& state, const std::string& name) {
  SolvedCase& c = solved_case(name);
  const LinearSolverFactory solvers = best_solvers();
  BranchOptions options;
  options.stops = {kFullPower};
  const FlowState start = c.eq->start_state();
  int k = 0;
  for (auto _ : state) {
    const StableBranch branch = follow_stable_branch(*c.eq, solvers, options, start);
    if (!branch.reached(1)) throw std::runtime_error(name + ": the stable branch stops short of full power");
    k = branch.factorisations;
    benchmark::DoNotOptimize(branch.stops.data());
  }
  state.counters["k"] = k;
  set_case_label(state, name, c);
}

void BM_SolveFlow(benchmark::State& state, const std::string& name) {
  SolvedCase& c = solved_case(name);
  const LinearSolverFactory solvers = best_solvers();
  int k = 0;
  for (auto _ : state) {
    const FlowStudy study = solve_flow(c.plant, FlowOptions{}, solvers);
    if (!study.solved) throw std::runtime_error(name + ": no operating point");
    k = study.iterations;
    benchmark::DoNotOptimize(study.x.V.data());
  }
  state.counters["k"] = k;
  set_case_label(state, name, c);
}

void BM_WriteResults(benchmark::State& state, const std::string& name) {
  SolvedCase& c = solved_case(name);
  const FlowOptions options;
  const FlowStudy study = solve_flow(c.plant, options, best_solvers());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream summary, buses, branches, farms, totals;
    write_flow_summary(summary, c.plant, study);
    write_csv(buses, buses_table(study));
    write_csv(branches, branches_table(study));
    write_csv(farms, farms_table(c.plant, options, study));
    write_csv(totals, flow_summary_table(study));
    bytes = summary.tellp() + buses.tellp() + branches.tellp() + farms.tellp() + totals.tellp();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  set_case_label(state, name, c);
}

// The Jacobian of a network at its own state, factorised and solved again
// and again by one solver (KLU's analysis made before the loop).
void BM_LinearSolver(benchmark::State& state, const PlantSources& sources, bool dense) {
  const Plant plant = read_plant(sources);
  const Admittance Y = build_admittance(plant.net);
  FlowEquations eq(plant.net, Y, place_farms(plant, kSpeedCode));
  SparseMatrix J = eq.jacobian_pattern();
  const FlowState x = eq.start_state();
  eq.jacobian(x, kFullPower, J);
  std::vector<double> F(eq.order());
  eq.residual(x, kFullPower, F);
  const std::unique_ptr<LinearSolver> lu = dense ? make_dense_solver(eq.order()) : make_klu_solver(eq.order());
  if (!lu->factor(J)) throw std::runtime_error("the Jacobian is singular");
  std::vector<double> b;
  for (auto _ : state) {
    b = F;
    lu->factor(J);
    lu->solve(b);
    benchmark::DoNotOptimize(b.data());
  }
  state.counters["order"] = eq.order();
}

const char* const kExamples[] = {"wscc9", "ieee14", "net20"};

const bool registered = [] {
  using Bench = void (*)(benchmark::State&, const std::string&);
  const std::pair<const char*, Bench> benches[] = {
      {"BM_ReadPlant", BM_ReadPlant},
      {"BM_BuildEquations", BM_BuildEquations},
      {"BM_ExactSolve", BM_ExactSolve},
      {"BM_ExactSolveFloor", BM_ExactSolveFloor},
      {"BM_SolveAgainstFloor", BM_SolveAgainstFloor},
      {"BM_StableBranch", BM_StableBranch},
      {"BM_SolveFlow", BM_SolveFlow},
      {"BM_WriteResults", BM_WriteResults},
  };
  for (const auto& [bench_name, bench] : benches)
    for (const char* name : kCases)
      benchmark::RegisterBenchmark((std::string(bench_name) + "/" + name).c_str(), bench, std::string(name))
          ->Unit(benchmark::kMillisecond);
  std::vector<std::pair<std::string, PlantSources>> networks;
  for (const char* example : kExamples) {
    PlantSources sources;
    sources.dir = std::string(WINDFLOW_SOURCE_DIR) + "/examples/" + example;
    networks.emplace_back(example, sources);
  }
  networks.emplace_back("case118", sources_of("case118"));
  for (const auto& [name, sources] : networks)
    for (const bool dense : {true, false})
      benchmark::RegisterBenchmark(("BM_LinearSolver/" + name + (dense ? "/dense" : "/klu")).c_str(),
                                   BM_LinearSolver, sources, dense)
          ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
