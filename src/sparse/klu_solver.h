// The sparse LU of the exact methods on large networks: KLU (SuiteSparse),
// made for the matrices of circuits and networks.  The pattern is analysed
// once, at the first factorisation; each later one refactorises the values
// in that analysis.
#pragma once

#include <memory>

#include "solver/linear_solver.h"

namespace windflow {

std::unique_ptr<LinearSolver> make_klu_solver(int order);

// Dense where that measures faster (the few dozen unknowns of windflow's
// networks), KLU above.
LinearSolverFactory best_solvers();

}  // namespace windflow
