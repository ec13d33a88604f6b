// The fixture networks of tests/fixtures with their farms, as the engine
// solves them, and the figures of the reference computation
// (tests/reference/README.md) that the tests compare with.
#pragma once

#include <string>
#include <vector>

#include "model/farm.h"
#include "model/network.h"
#include "solver/flow_equations.h"
#include "study/plant_input.h"

namespace windflow::testing {

std::string fixture_dir(const std::string& name);  // with a trailing slash

// windfarm.txt and, where the folder has one, windfarm2.txt (the same
// format, its second value its bus); the network with each farm's factor
// applied to the shunts at its bus, as windflow reads it.
struct Fixture {
  std::vector<WindFarm> farms;
  Network net;
  Network as_written;  // without the farms' factors
  Plant plant() const { return plant_of(farms, as_written); }
};
Fixture load_fixture(const std::string& name);

// The farms at their buses with their mechanical power at a wind speed.
std::vector<PlacedFarm> placed_at(const Fixture& fixture, int speed);

// A bus of a reference operating point: angle in degrees.
struct ReferenceBus {
  double V;
  double theta_deg;
};

// A farm of a reference operating point: delivered P and Q, p.u., and slip.
struct ReferenceFarm {
  double P;
  double Q;
  double slip;
};

struct ReferencePoint {
  const char* name;  // of the fixture
  int speed;
  std::vector<ReferenceBus> buses;  // every bus, in order
  std::vector<ReferenceFarm> farms;
};

}  // namespace windflow::testing
