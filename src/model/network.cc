/*
 * Scans the bus list on each call; where two buses share a number, the lower index wins.
 */
#include "model/network.h"

namespace windflow {

int Network::count(BusType type) const {
  int k = 0;
  for (const Bus& bus : buses) k += bus.type == type ? 1 : 0;
  return k;
}

int Network::index_of(int number) const {
  for (int i = 0; i < bus_count(); ++i)
    if (buses[i].number == number) return i;
  return -1;
}

}  // namespace windflow
