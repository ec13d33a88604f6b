// The sparse LU of the exact methods on large networks: KLU (SuiteSparse),
// made for the matrices of circuits and networks.  The pattern is analysed
// once, at the first factorisation; each later one refactorises the values
// in that analysis.
#pragma once

#include <memory>

#include "solver/linear_solver.h"

struct klu_common_struct;  // klu_common of <klu.h>

namespace windflow {

// The settings of every KLU factorisation here: KLU's defaults, the rows
// left unscaled.  A floor of the factorisations (bench/engine_bench.cc) sets
// the same, so that it does no more and no less work than they do.
void set_klu_settings(klu_common_struct& common);

std::unique_ptr<LinearSolver> make_klu_solver(int order);

// Dense where that measures faster (the few dozen unknowns of windflow's
// networks), KLU above.
LinearSolverFactory best_solvers();

// best_solvers(), but the KLU solvers of one factory share, for each of the
// last few patterns they factorised, its analysis and its factorisation: a
// solver for a pattern seen before refactorises in the pivots already
// chosen, and one whose factors another solver took since factorises its
// own values again before it solves.  For one thread: the work on a bus of
// the hosting map, whose Newton and traces share the farm's pattern.
LinearSolverFactory best_solvers_reusing();

// The analyses of the patterns factorised last (the order of elimination),
// kept for the solvers of several threads.  An analysis depends on the
// pattern alone: solvers that take one another's factorise and solve as they
// would with their own.
class KluAnalyses;
std::shared_ptr<KluAnalyses> shared_klu_analyses();

// best_solvers(), each solver factorising on its own, the analyses taken
// from `analyses`: the same factorisations, each pattern analysed once
// (the parts of a trace within reactive limits, the capacitor sizes of a
// study, on one pattern).  Safe to call from several threads at once.
LinearSolverFactory best_solvers_of_analyses(std::shared_ptr<KluAnalyses> analyses);

// best_solvers_reusing(), the analyses taken from `analyses` (one factory a
// thread, all of them sharing the analyses): the jobs of a study on networks
// of one pattern (the outages of one network) analyse it once.
LinearSolverFactory best_solvers_sharing(std::shared_ptr<KluAnalyses> analyses);

}  // namespace windflow
