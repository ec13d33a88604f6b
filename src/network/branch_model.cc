#include "network/branch_model.h"

#include <cmath>

namespace windflow {

// With r the ratio end and o the other end, y = g + jb and t = K e^{j phi}:
//   Y_rr = (y + j bc) / K^2    Y_oo = y + j bc
//   Y_ro = -y / conj(t)        Y_or = -y / t
// The ratio term is divided by K twice in a row, as the flows divide V^2.
BranchAdmittance branch_admittance(const Branch& br) {
  const double g = br.g;
  const double b = br.b;
  const double K = br.K;
  const double h = b + br.half_charging;
  const ComplexEntry ratio_end{g / K / K, h / K / K};
  const ComplexEntry other_end{g, h};
  // -y/conj(t) and -y/t; without a phase shift both are -y/K.
  ComplexEntry to_ratio_end{-g / K, -b / K};  // the current into the ratio end per volt at the other
  ComplexEntry to_other_end = to_ratio_end;
  if (br.shift != 0.0) {
    const double c = std::cos(br.shift);
    const double s = std::sin(br.shift);
    to_ratio_end = {-(g * c - b * s) / K, -(g * s + b * c) / K};
    to_other_end = {-(g * c + b * s) / K, -(b * c - g * s) / K};
  }
  BranchAdmittance Y;
  Y.Y_ff = br.ratio_at_from ? ratio_end : other_end;
  Y.Y_tt = br.ratio_at_from ? other_end : ratio_end;
  Y.Y_ft = br.ratio_at_from ? to_ratio_end : to_other_end;
  Y.Y_tf = br.ratio_at_from ? to_other_end : to_ratio_end;
  return Y;
}

// With A = Vi^2, D = Vj^2, E = Vi Vj, the voltage at the ratio end seen
// through the ideal transformer as V/K (so its square is divided by K twice
// and E once), h = b + bc, and c, s the cosine and sine of the angle across
// the series admittance (theta_i - theta_j, turned by a phase shift):
//   Pij = A g - E (g c + b s)      Qij = -A h - E (g s - b c)
//   Pji = D g - E (g c - b s)      Qji = -D h + E (g s + b c)
BranchFlow branch_flow(const Branch& br, const std::vector<double>& V, const std::vector<double>& theta) {
  const int i = br.from;
  const int j = br.to;
  const double g = br.g;
  const double b = br.b;
  double angle = theta[i] - theta[j];
  if (br.shift != 0.0) angle = br.ratio_at_from ? angle - br.shift : angle + br.shift;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  double A = V[i] * V[i];
  double D = V[j] * V[j];
  double E = V[i] * V[j];
  if (br.ratio_at_from)
    A = A / br.K / br.K;
  else
    D = D / br.K / br.K;
  E = E / br.K;
  const double h = b + br.half_charging;
  BranchFlow flow;
  flow.Pij = A * g - E * (g * c + b * s);
  flow.Qij = -A * h - E * (g * s - b * c);
  flow.Pji = D * g - E * (g * c - b * s);
  flow.Qji = -D * h + E * (g * s + b * c);
  return flow;
}

ShuntPower shunt_power(const Shunt& shunt, const std::vector<double>& V) {
  const double Vk = V[shunt.bus];
  return {Vk * Vk * shunt.G, -Vk * Vk * shunt.B};
}

Losses network_losses(const Network& net, const std::vector<double>& V, const std::vector<double>& theta) {
  Losses losses;
  for (const Branch& br : net.branches) {
    const BranchFlow f = branch_flow(br, V, theta);
    losses.Ploss = losses.Ploss + f.Pij + f.Pji;
    losses.Qloss = losses.Qloss + f.Qij + f.Qji;
  }
  for (const Shunt& shunt : net.shunts) {
    const ShuntPower p = shunt_power(shunt, V);
    losses.Ploss = losses.Ploss + p.P;
    losses.Qloss = losses.Qloss + p.Q;
  }
  return losses;
}

}  // namespace windflow
