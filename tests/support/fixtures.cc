/*
 * Loads a fixture folder's one or two farms and its network, then pairs each farm with its bus
 * index and mechanical power for the solver.
 */
#include "support/fixtures.h"

#include <filesystem>

#include "input/network_file.h"
#include "input/wind_farm_file.h"
#include "windfarm/power_table.h"

namespace windflow::testing {

std::string fixture_dir(const std::string& name) {
  return std::string(WINDFLOW_SOURCE_DIR) + "/tests/fixtures/" + name + "/";
}

Fixture load_fixture(const std::string& name) {
  const std::string dir = fixture_dir(name);
  Fixture f;
  f.farms.push_back(read_wind_farm(dir + "windfarm.txt"));
  if (std::filesystem::exists(dir + "windfarm2.txt")) f.farms.push_back(read_wind_farm(dir + "windfarm2.txt"));
  // Up to 20 buses, as windflow reads the file.
  f.as_written = read_network(f.farms[0], dir + "windsystem.txt");
  // as_written stays untouched because plant() passes it on; the factors go into this copy, each
  // farm's on top of the one before.
  f.net = f.as_written;
  for (const WindFarm& farm : f.farms) f.net = with_farm(f.net, farm);
  return f;
}

// The result keeps the order of fixture.farms.
std::vector<PlacedFarm> placed_at(const Fixture& fixture, int speed) {
  std::vector<PlacedFarm> placed;
  for (const WindFarm& farm : fixture.farms)
    placed.push_back({farm, fixture.net.index_of(farm.bus), mechanical_power(speed, farm)});
  return placed;
}

}  // namespace windflow::testing
