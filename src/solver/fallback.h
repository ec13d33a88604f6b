// The operating point where the joint iteration cannot reach it.  That
// iteration converges only linearly (its voltage step is not the Newton step
// and its slip row couples to the network with the opposite sign) and stops
// short of operating points near the farm's limit; the same equations solved
// by the full Newton method reach every point up to the limit.
#pragma once

#include "model/farm.h"
#include "model/network.h"
#include "network/admittance.h"
#include "solver/iteration_log.h"
#include "solver/joint_iteration.h"

namespace windflow {

// The joint iteration from the network's state; where it ends without a
// result, the full Newton method from the same state and slip, and where that
// does not reach the stable operating point, from the stable branch of the
// farm's P-V curve.  A point is stable when its slip is within the critical
// slip.  `log` hears the joint iteration, then either full_newton() with the
// full method's steps and converged(), or failed() with the outcome.
PowerFlowResult solve_operating_point(const Network& net, const Admittance& Y, const WindFarm& farm, double Pm,
                                      JointWorkspace& ws, IterationLog& log, int max_iterations = kMaxIterations);

}  // namespace windflow
