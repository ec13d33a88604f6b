#include "report/branch_report.h"

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <string>

namespace windflow {

// With y = g + jb the series admittance, A = Vi^2, D = Vj^2, E = Vi Vj and
// c, s the cosine and sine of theta_i - theta_j:
//   Pij = A g - E (g c + b s)      Qij = -A h - E (g s - b c)
//   Pji = D g - E (g c - b s)      Qji = -D h + E (g s + b c)
// A line has h = b + BK (half its charging at each end).  A transformer has
// h = b, and the voltage at its ratio end enters as V/K: that end's square is
// divided by K twice and E once.
BranchFlow branch_flow(const Branch& branch, const std::vector<Bus>& buses) {
  const double z = branch.R * branch.R + branch.X * branch.X;
  const double g = branch.R / z;
  const double b = -branch.X / z;
  const int i = std::abs(branch.i);
  const int j = std::abs(branch.j);
  const double c = std::cos(buses[i].theta - buses[j].theta);
  const double s = std::sin(buses[i].theta - buses[j].theta);
  double A = buses[i].V * buses[i].V;
  double D = buses[j].V * buses[j].V;
  double E = buses[i].V * buses[j].V;
  double h = b;
  if (branch.i > 0 && branch.j > 0) {
    h = b + branch.BK;
  } else {
    const double K = branch.BK;
    if (branch.i < 0)
      A = A / K / K;
    else
      D = D / K / K;
    E = E / K;
  }
  BranchFlow flow;
  flow.Pij = A * g - E * (g * c + b * s);
  flow.Qij = -A * h - E * (g * s - b * c);
  flow.Pji = D * g - E * (g * c - b * s);
  flow.Qji = -D * h + E * (g * s + b * c);
  return flow;
}

void shunt_power(const Shunt& shunt, const std::vector<Bus>& buses, double& P, double& Q) {
  const double V = buses[shunt.bus].V;
  P = V * V * shunt.G;
  Q = -V * V * shunt.B;
}

void network_losses(int nbranch, int nshunt, const std::vector<Bus>& buses, const std::vector<Branch>& branches,
                    const std::vector<Shunt>& shunts, double& Ploss, double& Qloss) {
  Ploss = 0.0;
  Qloss = 0.0;
  for (int k = 1; k <= nbranch; ++k) {
    const BranchFlow f = branch_flow(branches[k], buses);
    Ploss = Ploss + f.Pij + f.Pji;
    Qloss = Qloss + f.Qij + f.Qji;
  }
  for (int k = 1; k <= nshunt; ++k) {
    double P = 0.0;
    double Q = 0.0;
    shunt_power(shunts[k], buses, P, Q);
    Ploss = Ploss + P;
    Qloss = Qloss + Q;
  }
}

void report_branch_flows(int nbranch, int nshunt, const std::vector<Bus>& buses,
                         const std::vector<Branch>& branches, const std::vector<Shunt>& shunts,
                         ReportStreams& out) {
  const std::string rule(104, '-');
  out.line() << rule;
  out.to_both();
  out.line() << "输出线路功率";
  out.to_both();
  out.line() << std::setw(4) << "i" << std::setw(4) << "j" << std::setw(10) << "Pij" << std::setw(12) << "Qij"
             << std::setw(12) << "Pji" << std::setw(12) << "Qji";
  out.to_both();
  for (int k = 1; k <= nbranch; ++k) {
    const BranchFlow f = branch_flow(branches[k], buses);
    out.line() << std::setw(4) << std::abs(branches[k].i) << std::setw(4) << std::abs(branches[k].j)
               << std::setw(12) << f.Pij << std::setw(12) << f.Qij << std::setw(12) << f.Pji << std::setw(12)
               << f.Qji;
    out.to_both();
  }

  out.line() << std::setw(8) << "接地支路";
  out.to_both();
  out.line() << std::setw(4) << "节点号" << std::setw(8) << "Pij" << std::setw(12) << "Qij";
  out.to_both();
  for (int k = 1; k <= nshunt; ++k) {
    double P = 0.0;
    double Q = 0.0;
    shunt_power(shunts[k], buses, P, Q);
    out.line() << std::setw(4) << shunts[k].bus << std::setw(12) << P << std::setw(12) << Q;
    out.to_both();
  }

  double Ploss = 0.0;
  double Qloss = 0.0;
  network_losses(nbranch, nshunt, buses, branches, shunts, Ploss, Qloss);
  out.line() << rule;
  out.to_both();
  out.line() << "Ploss=" << Ploss;
  out.to_both();
  out.line() << "Qloss=" << Qloss;
  out.to_both();
}

}  // namespace windflow
