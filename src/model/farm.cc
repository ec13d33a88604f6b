/*
 * Fits a farm's equivalent machine to another machine count and scales the shunts at its bus.
 */
#include "model/farm.h"

namespace windflow {

WindFarm with_machines(const WindFarm& farm, int N) {
  if (N == farm.N) return farm;
  WindFarm resized = farm;
  // Going from 10 machines to 20 gives 0.5, halving each impedance scaled below; N must not be 0.
  const double ratio = static_cast<double>(farm.N) / static_cast<double>(N);
  resized.N = N;
  resized.X1 = farm.X1 * ratio;
  resized.R2 = farm.R2 * ratio;
  resized.X2 = farm.X2 * ratio;
  resized.Xm = farm.Xm * ratio;
  return resized;
}

Network with_farm(const Network& net, const WindFarm& farm) {
  Network scaled = net;
  apply_farm(scaled, farm);
  return scaled;
}

// Repeated calls compound the factor.
void apply_farm(Network& net, const WindFarm& farm) {
  const int w = net.index_of(farm.bus);
  for (Shunt& shunt : net.shunts)
    if (shunt.bus == w) shunt.B = farm.shunt_scale * shunt.B;
}

}  // namespace windflow
