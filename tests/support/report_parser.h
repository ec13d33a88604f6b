// windflow's report read back from its text: the bus table, the branch flows,
// the shunt powers and the losses, as printed.
#pragma once

#include <cmath>
#include <string>
#include <vector>

namespace windflow::testing {

struct PrintedBus {
  double V, theta_deg, Pl, Ql, Pg, Qg;
  int type;
};
struct PrintedBranch {
  int i, j;
  double Pij, Qij, Pji, Qji;
};
struct PrintedShunt {
  int bus;
  double P, Q;
};
struct PrintedReport {
  std::vector<PrintedBus> buses{1};  // by printed bus number, from 1
  std::vector<PrintedBranch> branches;
  std::vector<PrintedShunt> shunts;
  double Ploss = NAN;
  double Qloss = NAN;
};

// Reads the sections of a report (console or result.txt, GBK) from its lines.
PrintedReport parse_report(const std::string& report);

// A printed value is within this of the value it stands for.
constexpr double kHalfDigit = 5e-7;

}  // namespace windflow::testing
