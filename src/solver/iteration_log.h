// How the joint iteration tells its progress: a small interface of the
// solver's own.  The report writes it as text; a study keeps the numbers.
#pragma once

namespace windflow {

enum class PowerFlowStatus { kConverged, kNotFinite, kNoConvergence };

// Where the specified iteration ends without a result, the full Newton method
// is tried (solver/full_newton.h); what came of it.
enum class FullNewtonOutcome {
  kNotTried,
  kSolved,             // a stable operating point: the result
  kNoNetworkSolution,  // the network has no solution even without the farm's power
  kBeyondLimit,        // the farm's power is above the largest the network can take
  kUnstableOnly,       // only an operating point beyond the critical slip
  kNotFound,           // no operating point found
};

struct PowerFlowResult {
  PowerFlowStatus status = PowerFlowStatus::kConverged;
  int iterations = 0;
  double slip = 0.0;     // after the last correction
  double largest = 0.0;  // largest network mismatch of the last iteration
  FullNewtonOutcome full_newton = FullNewtonOutcome::kNotTried;
  double Pm = 0.0;     // the farm's mechanical power, and the largest power the
  double P_max = 0.0;  // network can take, where the full Newton method found it
  double s_critical = 0.0;  // the critical slip, likewise
  bool converged() const { return status == PowerFlowStatus::kConverged; }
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
  // The specified iteration ended without a result and the full Newton method
  // found one: its steps follow as iteration() calls, then converged().
  virtual void full_newton() {}
};

}  // namespace windflow
