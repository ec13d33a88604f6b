// The joint Newton iteration: bus angles, PQ voltages and the generators' slip
// corrected together, in one linear solve per step.
#pragma once

#include "input/network_file.h"
#include "input/records.h"
#include "network/admittance.h"
#include "solver/iteration_log.h"
#include "solver/workspace.h"

namespace windflow {

// Convergence: the largest network mismatch before a correction.
constexpr double kTolerance = 1e-5;

// A valid network converges linearly here (the voltage step and the slip row
// are not the exact Newton ones) and takes up to a few hundred iterations; a
// case that has not converged after this many never will, and still ends in
// milliseconds.
constexpr int kMaxIterations = 1000;

// The generators start slightly above synchronous speed, generating.
constexpr double kStartSlip = -0.0004;

// Solves from the buses' present state and kStartSlip, telling `log` of every
// step.  On return the buses hold the solution and the wind bus's Pg, Qg the
// generators' powers of the last iteration.  A value that is not finite, or
// max_iterations without convergence, ends it with log.failed().
PowerFlowResult solve_power_flow(Network& net, const Admittance& Y, const WindFarm& farm, double Pm,
                                 SolverWorkspace& ws, IterationLog& log, int max_iterations = kMaxIterations);

}  // namespace windflow
