// How the exact Newton method tells its steps: a small interface of the
// solver's own.  windflow's log of its iteration (iteration/iteration_log.h)
// is one; a study that keeps no steps passes this one, which tells nobody.
#pragma once

namespace windflow {

class StepLog {
 public:
  virtual ~StepLog() = default;
  // Before the first iteration.
  virtual void begin() {}
  // After each correction: the count so far, the corrected slip and the largest
  // network mismatch taken before the correction.
  virtual void iteration(int /*count*/, double /*slip*/, double /*largest*/) {}
};

}  // namespace windflow
