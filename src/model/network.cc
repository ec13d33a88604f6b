/*
 * Looks up buses by linear scan and chooses each branch's rating.
 */
#include "model/network.h"

namespace windflow {

int Network::count(BusType type) const {
  int k = 0;
  for (const Bus& bus : buses) k += bus.type == type ? 1 : 0;
  return k;
}

// The first match wins among duplicate numbers.
int Network::index_of(int number) const {
  for (int i = 0; i < bus_count(); ++i)
    if (buses[i].number == number) return i;
  return -1;
}

// A rating of 0 counts as absent: with B = 1.2 and C = 0, kC gives 1.2.
double rating_in(const Branch& br, RatingSet set) {
  if (set == RatingSet::kC && br.rating_C > 0.0) return br.rating_C;
  if (set != RatingSet::kA && br.rating_B > 0.0) return br.rating_B;
  return br.rating_A;
}

Network rated_in(Network net, RatingSet set) {
  for (Branch& br : net.branches) br.rating = rating_in(br, set);
  return net;
}

}  // namespace windflow
