// Why the limit study's figures are what they are: what bounds each
// capacitor size, and what stands in the way where the network has no
// solution with the farm at slip 0.
#pragma once

#include <string>
#include <vector>

#include "model/farm.h"
#include "model/network.h"
#include "solver/linear_solver.h"
#include "study/limit.h"

namespace windflow {

// Parts of study_limit().
//
// Fills the study's Q_cap_min_bound and Q_cap_max_bound: each size probed a
// step of the search's resolution beyond itself (an absent one at 0), where
// either the voltage limit is crossed or some listed speed has no operating
// point any more.
void explain_capacitor_limits(const std::vector<WindFarm>& farms, const Network& net, LimitStudy& study,
                              const LinearSolverFactory& solvers);

// Where the flow with the farm at slip 0 has no solution, why, as one line
// for the message: the network alone has none; or the machines' magnetising
// draw at slip 0 is more than the network carries.
std::string no_solution_cause(const std::vector<WindFarm>& farms, const Network& net, const LinearSolverFactory& solvers);


}  // namespace windflow
