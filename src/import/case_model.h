// A published case normalised once, as MATPOWER normalises one before its
// power flow: the buses, generators and branches in service, the generators
// of each bus added up, a PV bus that no generator holds made PQ, per unit on
// 100 MVA, and everything no power flow can take refused at its line.  The
// network the companion programs solve with --case is this model's, and
// windflow-import only renumbers the same model and writes it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "import/power_case.h"
#include "model/network.h"

namespace windflow {

// Beside each bus of the network: the case's own figures, which windsystem.txt
// is written with.
struct ModelBus {
  long long number = 0;
  double Pd = 0.0;  // MW, as the case gives them
  double Qd = 0.0;  // Mvar
  double Pg = 0.0;  // the generators in service added up
  double Qg = 0.0;
  long long line = 0;     // the bus's record
  long long V_line = 0;   // the record of its voltage: the generator's where one holds it
};

// Beside each branch of the network.
struct ModelBranch {
  long long from = 0;  // the case's bus numbers
  long long to = 0;
  double r = 0.0;  // per unit on 100 MVA
  double x = 0.0;
  double b = 0.0;  // the total charging
  double shift_deg = 0.0;  // as the case gives it
  long long line = 0;
};

// Each generator in service, in the case's order: what its bus adds up.
struct ModelGenerator {
  int bus = 0;  // the network's bus index
  double Pg = 0.0;  // per unit on 100 MVA
  double Qg = 0.0;
  double Qmin = 0.0;
  double Qmax = 0.0;
  long long line = 0;
};

struct CaseModel {
  // In the case's order and numbering (its names where it gives them), the
  // transformer's ratio at its from end with its phase shift and charging,
  // every load kept.
  Network net;
  std::vector<ModelBus> buses;        // buses[k] is net.buses[k]
  std::vector<ModelBranch> branches;  // branches[k] is net.branches[k]
  std::vector<ModelGenerator> generators;
  std::vector<int> shunt_of;          // the index in net.shunts of bus k's shunt, or -1
  std::set<long long> isolated;       // the numbers of the isolated buses, dropped
  std::vector<std::string> notes;     // the reader's and the model's, one line each
};

// Isolated buses, the branches to them (with a note, as MATPOWER drops them)
// and out-of-service generators and branches are dropped.  Throws the
// bad-input Error, at the case's line, for a bus given twice, a generator or
// a branch at a bus the case does not have, a generator at an isolated bus,
// not exactly one reference bus, disagreeing voltage set points at one bus, a
// set point not above 0, a PQ bus starting from a negative voltage, a branch
// from a bus to itself or of no impedance (or one too small for its
// admittance to be a number), a ratio below 0, a value beyond the range of
// numbers on the 100 MVA base, and a bus that no branch joins to the
// reference bus.
CaseModel case_model(const PowerCase& c);

// The model as the 20-bus format can write it, which has no generator
// holding another bus: each remote control's source buses hold their own
// voltages of the file, the held bus a PQ bus unless its own generators hold
// it, with a note.  Refused where the held bus is not at its set point in the
// file (beyond 1e-3 p.u.): its generators' voltages are then no operating point.
CaseModel with_own_voltages_held(const PowerCase& c, CaseModel m);

// The model's network, what the exact engine solves.
Network network_of_case(const PowerCase& c);

}  // namespace windflow
