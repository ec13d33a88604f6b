// A network with one of its elements out of service: a branch opened, or one
// generator of a bus stopped.  Opening a branch can cut buses off from the
// slack bus: such an island has nothing that holds its frequency and
// angle, so it is dropped, its load lost, and the rest is the network that
// the outage leaves.
#pragma once

#include <vector>

#include "model/network.h"

namespace windflow {

struct OutageNetwork {
  Network net;             // the buses still joined to the slack, in their order
  std::vector<int> index;  // index[k]: bus k of the intact network in `net`, or -1 where dropped
  std::vector<int> branch_of;  // the intact network's index of each branch of `net`
  std::vector<int> dropped;  // the intact network's buses cut off, in bus order
  double P_lost = 0.0;       // their load, per unit
  double Q_lost = 0.0;
  // Remote controls cut in two: the held bus or every source cut off, the
  // buses of the control left made PQ.
  int controls_lost = 0;
};

// The buses that a chain of branches joins to the slack bus.
std::vector<bool> joined_to_slack(const Network& net);

// The network with branch k open (no admittance: it carries nothing), less
// any buses its outage cuts off, which take it with them.
OutageNetwork without_branch(const Network& net, int k);

// The network with the generation of bus k made `remaining`: the bus's
// Pg, Qg and reactive limits added up over the generators still in
// service, none of them (`any_left` false) making a PV bus PQ.  Its buses
// are those of `net`.
struct BusGeneration {
  double Pg = 0.0;
  double Qg = 0.0;
  double Qmin = 0.0;
  double Qmax = 0.0;
  bool any_left = false;
};
OutageNetwork with_generation(const Network& net, int k, const BusGeneration& remaining);

// The network of the buses marked in `keep` alone, and the branches between
// them; shunts and remote controls follow their buses.
OutageNetwork with_buses(const Network& net, const std::vector<bool>& keep);

}  // namespace windflow
