/*
 * Fills in the generation that the solved voltages imply at PV and slack buses; Pg at PV buses and
 * PQ buses stay untouched.
 */
#include "solver/bus_powers.h"

#include "solver/injections.h"

namespace windflow {

void complete_bus_powers(const Network& net, const Admittance& Y, OperatingPoint& point) {
  Injections injections(Y);
  injections.update(point.V, point.theta);
  for (int k = 0; k < net.bus_count(); ++k) {
    const Bus& bus = net.buses[k];
    // Injection is generation less load: 0.5 injected with a load of 0.2 gives 0.7.
    if (bus.type == BusType::kPV) point.Qg[k] = injections.Q(k) + bus.Ql;
    if (bus.type != BusType::kSlack) continue;
    point.Pg[k] = injections.P(k) + bus.Pl;
    point.Qg[k] = injections.Q(k) + bus.Ql;
  }
}

}  // namespace windflow
