// The records of one run: buses, branches and shunts of the network file and
// the wind farm parameters.  Every quantity is per unit on the 100 MVA base and
// every angle is in radians once the readers have converted them.
#pragma once

#include <cstdint>

namespace windflow {

// Every power is in per unit on this base, in MVA.
constexpr double kBaseMVA = 100.0;

// Bus type codes of the network file.
constexpr std::int32_t kPQ = 0;
constexpr std::int32_t kPV = 2;
constexpr std::int32_t kSlack = 3;

struct Bus {
  double Pg = 0.0;  // generation
  double Qg = 0.0;
  double Pl = 0.0;  // load
  double Ql = 0.0;
  double V = 0.0;      // voltage magnitude
  double theta = 0.0;  // voltage angle, radians
  std::int32_t type = kPQ;
};

// Both ends positive: a line, BK is half its charging susceptance.  Otherwise a
// transformer between |i| and |j|, the negative end carries the off-nominal
// ratio, and BK is that ratio.
struct Branch {
  std::int32_t i = 0;
  std::int32_t j = 0;
  double R = 0.0;
  double X = 0.0;
  double BK = 0.0;
};

// A grounding branch at one bus.
struct Shunt {
  std::int32_t bus = 0;
  double G = 0.0;
  double B = 0.0;
};

// N identical induction generators at one bus, seen as one equivalent machine.
// After reading, X1, R2, X2 and Xm are per unit of the whole farm.
struct WindFarm {
  std::int32_t N = 0;  // number of generators
  std::int32_t bus = 0;  // the wind bus
  double spare = 0.0;
  double shunt_scale = 0.0;  // factor on the shunt susceptance at the wind bus
  double VN = 0.0;           // rated voltage, kV
  double R1 = 0.0;           // stator resistance, ohm (not used by the model)
  double X1 = 0.0;           // stator leakage reactance
  double R2 = 0.0;           // rotor resistance
  double X2 = 0.0;           // rotor leakage reactance
  double Xm = 0.0;           // magnetising reactance
};

}  // namespace windflow
