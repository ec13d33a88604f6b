// The branch model: a line's pi equivalent or a transformer's ideal ratio in
// series with its impedance, and the powers that flow into it from its ends.
// The admittance matrix and the branch flows both take a branch from here.
#pragma once

#include <vector>

#include "input/records.h"

namespace windflow {

// A branch record decoded: which buses it joins and what sits between them.
struct BranchModel {
  int i = 0;  // bus numbers, without the sign that marks a ratio end
  int j = 0;
  double g = 0.0;  // series admittance y = g + jb = 1/(R + jX)
  double b = 0.0;
  bool transformer = false;
  bool ratio_at_i = false;   // transformer only: the ratio sits at end i, else at end j
  double K = 1.0;            // transformer only: off-nominal ratio
  double half_charging = 0;  // line only: charging susceptance at each end
};

BranchModel branch_model(const Branch& branch);

// Power flowing from each end into the branch, per unit.
struct BranchFlow {
  double Pij = 0.0;
  double Qij = 0.0;
  double Pji = 0.0;
  double Qji = 0.0;
};

BranchFlow branch_flow(const Branch& branch, const std::vector<Bus>& buses);

// Power that a shunt takes from its bus.
struct ShuntPower {
  double P = 0.0;
  double Q = 0.0;
};

ShuntPower shunt_power(const Shunt& shunt, const std::vector<Bus>& buses);

// The network's losses: the sum of every branch's two end flows and every
// shunt's power.
struct Losses {
  double Ploss = 0.0;
  double Qloss = 0.0;
};

struct Network;
Losses network_losses(const Network& net);

}  // namespace windflow
