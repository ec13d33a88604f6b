/*
 * Numbers the unknowns with one running counter, so that angles, voltages and slips fill
 * consecutive places without gaps; the two passes set that order.
 */
#include "solver/unknowns.h"

namespace windflow {

Unknowns::Unknowns(const Network& net, int farms) : farms_(farms) {
  const int n = net.bus_count();
  angle_.assign(n, -1);
  voltage_.assign(n, -1);
  int k = 0;
  for (int i = 0; i < n; ++i) {
    if (net.buses[i].type == BusType::kSlack)
      slack_ = i;
    else
      angle_[i] = k++;
  }
  for (int i = 0; i < n; ++i)
    if (net.buses[i].type == BusType::kPQ) voltage_[i] = k++;
  first_slip_ = k;
}

}  // namespace windflow
