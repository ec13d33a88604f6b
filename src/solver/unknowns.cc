/*
 * Numbers the unknowns in one pass of a running counter, after settling which buses remote
 * controls hold and which they free. Each index serves as both row and column, which keeps the
 * Jacobian square.
 */
#include "solver/unknowns.h"

namespace windflow {

Unknowns::Unknowns(const Network& net, int farms) : farms_(farms) {
  const int n = net.bus_count();
  angle_.assign(n, -1);
  voltage_.assign(n, -1);
  reactive_row_.assign(n, -1);
  control_of_.assign(n, -1);
  share_.assign(n, 0.0);
  // A remote control is in service while one of its sources is a PV bus
  // (limits make a source PQ); its bus's voltage is held, its sources' free.
  std::vector<bool> free(n, false);
  std::vector<bool> held(n, false);
  std::vector<bool> in_service(net.remote_controls.size(), false);
  for (std::size_t c = 0; c < net.remote_controls.size(); ++c) {
    const RemoteControl& rc = net.remote_controls[c];
    double total = 0.0;
    for (std::size_t s = 0; s < rc.sources.size(); ++s)
      if (net.buses[rc.sources[s]].type == BusType::kPV) total += rc.shares[s];
    in_service[c] = total > 0.0;
    bool own_source = false;
    for (std::size_t s = 0; s < rc.sources.size(); ++s) {
      const int i = rc.sources[s];
      own_source = own_source || i == rc.bus;
      if (!in_service[c] || net.buses[i].type != BusType::kPV) continue;
      control_of_[i] = static_cast<int>(c);
      // Shares of 0.5, 0.3 and 0.2 with the last source at PQ total 0.8, leaving 0.625 and 0.375.
      share_[i] = rc.shares[s] / total;
      if (i != rc.bus) free[i] = true;
    }
    if (in_service[c]) held[rc.bus] = true;
    else if (!own_source && net.buses[rc.bus].type == BusType::kPV) free[rc.bus] = true;  // nothing holds it now
  }
  int k = 0;
  for (int i = 0; i < n; ++i) {
    if (net.buses[i].type == BusType::kSlack)
      slack_ = i;
    else
      angle_[i] = k++;
  }
  // A source that has become PQ gets its voltage here through its type, without being marked free.
  for (int i = 0; i < n; ++i)
    if ((net.buses[i].type == BusType::kPQ && !held[i]) || free[i]) reactive_row_[i] = voltage_[i] = k++;
  held_reactive_.assign(net.remote_controls.size(), -1);
  for (std::size_t c = 0; c < net.remote_controls.size(); ++c)
    if (in_service[c]) reactive_row_[net.remote_controls[c].bus] = held_reactive_[c] = k++;
  first_slip_ = k;
}

}  // namespace windflow
