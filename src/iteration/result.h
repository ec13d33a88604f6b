// What windflow's method returns: how it ended, with the operating point it
// found, or the reason and the figures of its failure.
#pragma once

#include "model/operating_point.h"

namespace windflow {

enum class PowerFlowStatus {
  kConverged,
  kNotFinite,
  kNoConvergence,
  kUnstable,  // converged, to an operating point off the stable branch
};

// Where the joint iteration ends without a result, or at a point off the
// stable branch, the exact Newton method is tried (iteration/fallback.h); what
// came of it.
enum class ExactNewtonOutcome {
  kNotTried,
  kSolved,             // a stable operating point: the result
  kNoNetworkSolution,  // the network has no solution even without the farm
  kMagnetisingDraw,    // nor with the machines drawing their magnetising power at slip 0
  kBeyondLimit,        // the farm's power is above the largest the network can take
  kNotFound,           // the stable branch could not be followed to the farm's power
};

struct PowerFlowResult {
  PowerFlowStatus status = PowerFlowStatus::kConverged;
  int iterations = 0;
  double slip = 0.0;     // after the last correction
  double largest = 0.0;  // largest network mismatch of the last iteration
  ExactNewtonOutcome exact_newton = ExactNewtonOutcome::kNotTried;
  double Pm = 0.0;     // the farm's mechanical power, and the largest power the
  double P_max = 0.0;  // network can take, where the exact Newton method found it
  OperatingPoint point;     // the solution, where converged
  bool converged() const { return status == PowerFlowStatus::kConverged; }
};

}  // namespace windflow
