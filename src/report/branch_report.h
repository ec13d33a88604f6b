// The branch flows at both ends, the shunt powers and the network's losses.
#pragma once

#include <vector>

#include "driver/report_streams.h"
#include "input/records.h"

namespace windflow {

// Power flowing from each end into the branch, per unit.
struct BranchFlow {
  double Pij = 0.0;
  double Qij = 0.0;
  double Pji = 0.0;
  double Qji = 0.0;
};

BranchFlow branch_flow(const Branch& branch, const std::vector<Bus>& buses);

// Power that a shunt takes from its bus.
void shunt_power(const Shunt& shunt, const std::vector<Bus>& buses, double& P, double& Q);

// Ploss and Qloss: the sum of every branch's two end flows and every shunt's power.
void network_losses(int nbranch, int nshunt, const std::vector<Bus>& buses, const std::vector<Branch>& branches,
                    const std::vector<Shunt>& shunts, double& Ploss, double& Qloss);

// Writes the branch table, the shunt table and the losses to both streams.
void report_branch_flows(int nbranch, int nshunt, const std::vector<Bus>& buses,
                         const std::vector<Branch>& branches, const std::vector<Shunt>& shunts,
                         ReportStreams& out);

}  // namespace windflow
