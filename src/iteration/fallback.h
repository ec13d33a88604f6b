// windflow's operating point beyond what its joint iteration can reach.  That
// iteration converges only linearly (its voltage step is not the Newton step
// and its slip row couples to the network with the opposite sign): it stops
// short of operating points near the farm's limit, and where a network is
// stressed it can converge to a solution on the far side of a line's
// power-angle curve.  The stable branch (solver/continuation.h) decides both.
#pragma once

#include "iteration/iteration_log.h"
#include "iteration/joint_iteration.h"
#include "model/farm.h"
#include "model/network.h"
#include "network/admittance.h"

namespace windflow {

// The joint iteration from the network's state.  Where it converges to a point
// that passes the cheap test of stability (every branch angle within 90
// degrees, the slip between the machine's critical slip and 0), that is the
// result, as it was computed.  Otherwise the stable branch is followed to the
// farm's power: where it gets there, the exact Newton method reports that
// point (its steps from the iteration's own start where they reach it, else
// from the branch's point), after log.exact_newton() or, where the iteration
// had converged elsewhere, log.exact_newton_after_unstable(); where it does
// not, log.failed() with the reason.
PowerFlowResult solve_operating_point(const Network& net, const Admittance& Y, const WindFarm& farm, double Pm,
                                      JointWorkspace& ws, IterationLog& log, int max_iterations = kJointMaxIterations);

}  // namespace windflow
