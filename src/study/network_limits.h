// The limits of the network a study holds a farm to, beside the end of its
// stable branch: every bus within the voltage band, every rated branch within
// its rating.  An element already beyond its limit without the farm (a
// violation of the base case) is held to what it was there: the farm may
// make none of them worse, a voltage no further outside the band than its
// base voltage, a loading no higher than its base loading (a share of 1e-6
// of either aside, for rounding).  With BaseViolations::kIgnore they are left
// out of the limits instead.
#pragma once

#include <string>
#include <vector>

#include "model/network.h"
#include "solver/flow_equations.h"
#include "study/voltage_band.h"

namespace windflow {

enum class BaseViolations { kNoWorse, kIgnore };

// What a limit holds: a bus's voltage, a branch's loading, or the reactive
// power of the generators at a PV bus (their limits, with --q-limits).
enum class LimitKind { kVoltage, kThermal, kReactive };

// An element at a state against its limit.
struct LimitValue {
  LimitKind kind = LimitKind::kVoltage;
  int index = -1;      // the bus (voltage, reactive) or the branch (thermal)
  double value = 0.0;  // p.u.: the bus's voltage, the branch's loading, the generators' reactive power
  double limit = 0.0;  // what it is held to there: the band's edge, the rating, Qmin or Qmax, or its base value
  double excess = 0.0;  // > 0 beyond: p.u. of voltage or power, or a share of the rating
  bool held_to_base = false;  // beyond its limit without the farm, held to no worse
};

// The apparent power at the more loaded end of a branch, per unit.
double branch_loading(const Branch& branch, const FlowState& x);

// "bus 30", "branch 25-27", or where several branches join the same two
// buses "branch 25-27 (2)", the second of them in the network's order;
// "gen 22" for the generators at bus 22.
std::string element_name(const Network& net, LimitKind kind, int index);

// The value as the files give it: p.u. for a voltage, MVA for a loading,
// Mvar for a reactive power.
double value_in_file_units(LimitKind kind, double value);

// The value with its unit as the console shows it: a voltage to 7 digits (a
// bus just below its band's edge shows it), a loading or reactive power to 4.
std::string with_unit(LimitKind kind, double value);

class NetworkLimits {
 public:
  // The limits of `net` about the state `base`, the network without the farm.
  NetworkLimits(const Network& net, const FlowState& base, const VoltageBand& band, BaseViolations rule);

  // The buses outside the band and the rated branches above their rating at
  // the base state, each with its value there and the band's edge or the
  // rating it breaks, worst first (by how far beyond, as a share of its
  // limit), buses before branches where two are alike.
  const std::vector<LimitValue>& base_violations() const { return base_violations_; }
  bool has_ratings() const { return has_ratings_; }
  int buses_outside_band() const { return buses_outside_band_; }

  // How far x is beyond the limits of one kind (voltage or thermal) at the
  // element furthest beyond them (> 0 beyond): p.u. of voltage, or a share of
  // the rating (of the base loading, for a branch held to it); -inf where
  // nothing of the kind is watched.
  double excess(LimitKind kind, const FlowState& x) const;
  // That element, with its value at x and the limit it is held to.
  LimitValue worst(LimitKind kind, const FlowState& x) const;
  // Whether the voltage V at bus i is beyond what the bus is held to: the
  // farm's doing (false for a bus left out of the limits).
  bool bus_beyond(int i, double V) const;

 private:
  // What an element is held to: the band (a bus), the rating (a branch),
  // or on the side it breaks without the farm, its value there.
  struct Watched {
    int index = 0;
    double low = 0.0;   // buses: the lowest voltage allowed; branches: unused
    double high = 0.0;  // buses: the highest; branches: the largest loading
    // The side held to the base value `base` (the share for rounding
    // aside): -1 low, +1 high (a branch's loading), 0 neither.
    int base_side = 0;
    double base = 0.0;
  };

  const Network& net_;
  std::vector<Watched> buses_;
  std::vector<Watched> branches_;
  std::vector<LimitValue> base_violations_;
  bool has_ratings_ = false;
  int buses_outside_band_ = 0;
};

}  // namespace windflow
