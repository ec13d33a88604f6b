// The nodal admittance matrix Y = G + jB of the network's lines, transformers
// and shunts.
#pragma once

#include "input/network_file.h"
#include "network/matrix.h"

namespace windflow {

struct Admittance {
  Matrix G;  // order n
  Matrix B;
};

Admittance build_admittance(const Network& net);

}  // namespace windflow
