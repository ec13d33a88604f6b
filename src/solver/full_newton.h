// The operating point where the specified iteration cannot reach it.  That
// iteration converges only linearly (its voltage step is not the Newton step
// and its slip row couples to the network with the opposite sign) and stops
// short of operating points near the farm's limit; the same equations solved
// by the full Newton method reach every point up to the limit.
#pragma once

#include "input/network_file.h"
#include "network/admittance.h"
#include "solver/iteration_log.h"
#include "solver/newton.h"
#include "solver/workspace.h"

namespace windflow {

// The specified iteration from the buses' state; where it ends without a
// result, the full Newton method from the same state and slip, and where that
// does not reach the stable operating point, from the stable branch of the
// farm's P-V curve.  A point is stable when its slip is within the critical
// slip.  `log` hears the specified iteration, then either full_newton() with
// the full method's steps and converged(), or failed() with the outcome.
PowerFlowResult solve_operating_point(Network& net, const Admittance& Y, const WindFarm& farm, double Pm,
                                      SolverWorkspace& ws, IterationLog& log, int max_iterations = kMaxIterations);

}  // namespace windflow
