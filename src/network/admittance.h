// The nodal admittance matrix Y = G + jB of the network's branches and
// shunts, dense, for the small networks of windflow.
#pragma once

#include "model/network.h"
#include "network/matrix.h"

namespace windflow {

struct Admittance {
  Matrix G;  // order n
  Matrix B;
};

// Each branch adds its pi model (network/branch_model.h), in the order of the
// branches, then each shunt its G + jB to its bus's diagonal.  Parallel
// branches add up.
Admittance build_admittance(const Network& net);

}  // namespace windflow
