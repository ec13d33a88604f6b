// The joint Newton iteration: bus angles, PQ voltages and the generators' slip
// corrected together, in one linear solve per step.
#pragma once

#include <vector>

#include "driver/report_streams.h"
#include "input/records.h"
#include "network/matrix.h"

namespace windflow {

// Convergence: the largest network mismatch before a correction.
constexpr double kTolerance = 1e-5;

// A valid network converges linearly here (the voltage step and the slip row
// are not the exact Newton ones) and takes up to a few hundred iterations; a
// case that has not converged after this many never will, and still ends in
// milliseconds.
constexpr int kMaxIterations = 1000;

enum class PowerFlowStatus { kConverged, kNotFinite, kNoConvergence };

struct PowerFlowResult {
  PowerFlowStatus status = PowerFlowStatus::kConverged;
  int iterations = 0;
  double slip = 0.0;     // after the last correction
  double largest = 0.0;  // largest network mismatch of the last iteration
};

// Solves from the buses' present state and a slip of -0.0004.  Writes the wind
// speed line, the log heading and one line per iteration to both streams, then
// the rule and the run time.  On return the buses hold the solution and the
// wind bus's Pg, Qg the generators' powers of the last iteration.  A failure
// (a value that is not finite, or max_iterations without convergence) writes
// its message to both streams after the log lines so far and nothing else.
// The work arrays: Pspec (n), Qspec (m + 1), dx (n + m + 1), J (order n + m).
PowerFlowResult solve_power_flow(int n, int m, std::vector<Bus>& buses, const Matrix& G, const Matrix& B,
                                 std::vector<double>& Pspec, std::vector<double>& Qspec, std::vector<double>& dx,
                                 Matrix& J, const WindFarm& farm, int wind_speed, double Pm, ReportStreams& out,
                                 int max_iterations = kMaxIterations);

}  // namespace windflow
