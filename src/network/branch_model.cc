#include "network/branch_model.h"

#include <cmath>
#include <cstdlib>

#include "input/network_file.h"

namespace windflow {

BranchModel branch_model(const Branch& branch) {
  BranchModel model;
  model.i = std::abs(branch.i);
  model.j = std::abs(branch.j);
  const double z = branch.R * branch.R + branch.X * branch.X;
  model.g = branch.R / z;
  model.b = -branch.X / z;
  if (branch.i > 0 && branch.j > 0) {
    model.half_charging = branch.BK;
  } else {
    // Both ends written negative: the ratio is at the first.
    model.transformer = true;
    model.ratio_at_i = branch.i < 0;
    model.K = branch.BK;
  }
  return model;
}

// With y = g + jb the series admittance, A = Vi^2, D = Vj^2, E = Vi Vj and
// c, s the cosine and sine of theta_i - theta_j:
//   Pij = A g - E (g c + b s)      Qij = -A h - E (g s - b c)
//   Pji = D g - E (g c - b s)      Qji = -D h + E (g s + b c)
// A line has h = b + BK (half its charging at each end).  A transformer has
// h = b, and the voltage at its ratio end enters as V/K: that end's square is
// divided by K twice and E once.
BranchFlow branch_flow(const Branch& branch, const std::vector<Bus>& buses) {
  const BranchModel br = branch_model(branch);
  const double g = br.g;
  const double b = br.b;
  const double c = std::cos(buses[br.i].theta - buses[br.j].theta);
  const double s = std::sin(buses[br.i].theta - buses[br.j].theta);
  double A = buses[br.i].V * buses[br.i].V;
  double D = buses[br.j].V * buses[br.j].V;
  double E = buses[br.i].V * buses[br.j].V;
  double h = b;
  if (!br.transformer) {
    h = b + br.half_charging;
  } else {
    if (br.ratio_at_i)
      A = A / br.K / br.K;
    else
      D = D / br.K / br.K;
    E = E / br.K;
  }
  BranchFlow flow;
  flow.Pij = A * g - E * (g * c + b * s);
  flow.Qij = -A * h - E * (g * s - b * c);
  flow.Pji = D * g - E * (g * c - b * s);
  flow.Qji = -D * h + E * (g * s + b * c);
  return flow;
}

ShuntPower shunt_power(const Shunt& shunt, const std::vector<Bus>& buses) {
  const double V = buses[shunt.bus].V;
  return {V * V * shunt.G, -V * V * shunt.B};
}

Losses network_losses(const Network& net) {
  Losses losses;
  for (int k = 1; k <= net.nbranch; ++k) {
    const BranchFlow f = branch_flow(net.branches[k], net.buses);
    losses.Ploss = losses.Ploss + f.Pij + f.Pji;
    losses.Qloss = losses.Qloss + f.Qij + f.Qji;
  }
  for (int k = 1; k <= net.nshunt; ++k) {
    const ShuntPower p = shunt_power(net.shunts[k], net.buses);
    losses.Ploss = losses.Ploss + p.P;
    losses.Qloss = losses.Qloss + p.Q;
  }
  return losses;
}

}  // namespace windflow
