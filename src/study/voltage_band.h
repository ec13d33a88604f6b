// The band the buses' voltages should keep, as the studies check it.
#pragma once

namespace windflow {

// A voltage outside the band is the farms' doing where it is further out
// than the bus's voltage without them by more than this share of it
// (rounding aside), or where that voltage is within the band.
constexpr double kWorseShare = 1e-6;

struct VoltageBand {
  double v_min = 0.95;  // p.u.
  double v_max = 1.05;

  // V at a bus with the farms, V0 there without them.
  bool below_by_farms(double V, double V0) const { return V < v_min && (!(V0 < v_min) || V < V0 * (1 - kWorseShare)); }
  bool above_by_farms(double V, double V0) const { return V > v_max && (!(V0 > v_max) || V > V0 * (1 + kWorseShare)); }
};

}  // namespace windflow
