// How windflow's method (the joint iteration and its fallback) tells its
// progress: the report writes it as text; a study keeps the numbers.
#pragma once

#include "iteration/result.h"
#include "solver/step_log.h"

namespace windflow {

// begin() and iteration() as StepLog's, then how the run ended.
class IterationLog : public StepLog {
 public:
  // The iteration converged after `seconds` of run time.
  virtual void converged(double /*seconds*/) {}
  // It ended without a result; `result` says how and where.
  virtual void failed(const PowerFlowResult& /*result*/) {}
  // The joint iteration ended without a result and the exact Newton method
  // found one: its steps follow as iteration() calls, then converged().
  virtual void exact_newton() {}
  // The joint iteration converged to a point off the stable branch and the
  // exact Newton method found the stable one: likewise.
  virtual void exact_newton_after_unstable() {}
};

}  // namespace windflow
