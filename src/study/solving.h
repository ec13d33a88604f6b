// How a study solves its linear systems and how many of its parts it solves
// at once: the one place every study takes both from.
#pragma once

#include <functional>

#include "solver/linear_solver.h"
#include "sparse/klu_solver.h"

namespace windflow {

// Each call a factory of best_solvers_sharing() for one thread, the
// analyses shared by every factory it makes.
inline std::function<LinearSolverFactory()> jobs_sharing_analyses() {
  return [analyses = shared_klu_analyses()] { return best_solvers_sharing(analyses); };
}

struct Solving {
  // The solvers of every part, safe to call from several threads at once:
  // dense for windflow's few dozen unknowns, KLU above (sparse/klu_solver.h).
  // Each pattern analysed once for them all.
  LinearSolverFactory solvers = best_solvers_of_analyses(shared_klu_analyses());
  // Where each job of a part solved at once (a bus of the hosting map) makes
  // its own, for its thread alone: solvers that share the analyses of the
  // patterns they factorise, with the other jobs too.  Empty: the jobs take
  // `solvers`.
  std::function<LinearSolverFactory()> one_job = jobs_sharing_analyses();
  int jobs = 1;

  // The solvers of a job, made once for its thread.
  LinearSolverFactory for_one_job() const { return one_job ? one_job() : solvers; }
};

// Every system dense, each job too: the tests' small networks, solved by
// the same elimination whatever the jobs.
inline Solving dense_solving() { return {dense_solvers(), {}, 1}; }

}  // namespace windflow
