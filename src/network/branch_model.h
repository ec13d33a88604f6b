// The branch model: what one branch adds to the admittance matrix, and the
// powers that flow into it from its ends.  Both follow from the one pi model
// of model/network.h, so the admittance matrix and the flows always agree.
#pragma once

#include <vector>

#include "model/network.h"

namespace windflow {

struct ComplexEntry {
  double re = 0.0;
  double im = 0.0;
};

// The branch's four entries of the admittance matrix: Y_ff and Y_tt added to
// the diagonals of its from and to buses, Y_ft and Y_tf to the two
// off-diagonal entries between them.
struct BranchAdmittance {
  ComplexEntry Y_ff;
  ComplexEntry Y_ft;
  ComplexEntry Y_tf;
  ComplexEntry Y_tt;
};

BranchAdmittance branch_admittance(const Branch& branch);

// Power flowing from each end into the branch, per unit: (Pij, Qij) from the
// from bus i, (Pji, Qji) from the to bus j.
struct BranchFlow {
  double Pij = 0.0;
  double Qij = 0.0;
  double Pji = 0.0;
  double Qji = 0.0;
};

BranchFlow branch_flow(const Branch& branch, const std::vector<double>& V, const std::vector<double>& theta);

// Power that a shunt takes from its bus: V^2 G and -V^2 B.
struct ShuntPower {
  double P = 0.0;
  double Q = 0.0;
};

ShuntPower shunt_power(const Shunt& shunt, const std::vector<double>& V);

// The network's losses: the sum of every branch's two end flows and every
// shunt's power, in the order of the branches, then the shunts.
struct Losses {
  double Ploss = 0.0;
  double Qloss = 0.0;
};

Losses network_losses(const Network& net, const std::vector<double>& V, const std::vector<double>& theta);

}  // namespace windflow
