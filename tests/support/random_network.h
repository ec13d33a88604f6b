// Random meshed networks of any size with wind farms, for the engines that
// must solve any network: a random spanning tree joins every bus to every
// other, further branches close meshes, and the loading is light enough that
// every one of them has an operating point far from its limits.
#pragma once

#include <complex>
#include <random>
#include <vector>

#include "model/network.h"
#include "solver/flow_equations.h"

namespace windflow::testing {

struct RandomNetwork {
  Network net;
  std::vector<PlacedFarm> farms;  // at distinct PQ buses, with their power at the strongest wind
};

// `buses` buses (at least 2 + farm_count): one slack bus, about one in six a
// PV bus, the rest PQ buses with loads; lines, transformers off their
// nominal ratio at either end, a few phase shifters, capacitors and small
// shunt conductances.  The same random engine state gives the same network.
RandomNetwork random_network(int buses, int farm_count, std::mt19937& random);

// The complex power each bus injects into the network, S_i = V_i conj(I_i),
// from every branch's pi model and every shunt in complex phasors.
std::vector<std::complex<double>> phasor_injections(const Network& net, const std::vector<double>& V,
                                                    const std::vector<double>& theta);

}  // namespace windflow::testing
