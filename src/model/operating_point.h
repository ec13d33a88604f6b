// What a power flow finds: the state of every bus, the powers the solution
// fixes, and each farm's slip and powers.
#pragma once

#include <vector>

namespace windflow {

struct OperatingPoint {
  std::vector<double> V;      // per bus
  std::vector<double> theta;  // per bus, radians
  // Per bus, the generation at the solution: a farm's powers at its bus, the
  // reactive power of each PV bus and both powers of the slack bus as the flow
  // fixes them, the given values elsewhere.
  std::vector<double> Pg;
  std::vector<double> Qg;
  // Per farm: the slip (negative while generating) and the powers the
  // machines deliver into their bus.
  std::vector<double> slip;
  std::vector<double> Pe;
  std::vector<double> Qe;
};

}  // namespace windflow
