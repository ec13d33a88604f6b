// How the joint iteration tells its progress: a small interface of the
// solver's own.  The report writes it as text; a study keeps the numbers.
#pragma once

namespace windflow {

enum class PowerFlowStatus { kConverged, kNotFinite, kNoConvergence };

struct PowerFlowResult {
  PowerFlowStatus status = PowerFlowStatus::kConverged;
  int iterations = 0;
  double slip = 0.0;     // after the last correction
  double largest = 0.0;  // largest network mismatch of the last iteration
};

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
};

}  // namespace windflow
