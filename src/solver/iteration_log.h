// How a solution method tells its progress: a small interface of the
// solver's own.  The report writes it as text; a study keeps the numbers.
#pragma once

#include "solver/result.h"

namespace windflow {

class IterationLog {
 public:
  virtual ~IterationLog() = default;
  // Before the first iteration.
  virtual void begin() {}
  // After each correction: the count so far, the corrected slip and the largest
  // network mismatch taken before the correction.
  virtual void iteration(int /*count*/, double /*slip*/, double /*largest*/) {}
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
