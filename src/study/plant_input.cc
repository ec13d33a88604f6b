/*
 * Gathers wind farms and a network into one Plant and prepares it for solving. read_plant loads
 * the farm files first, then the network, and hands both to place_plant_farms, which checks each
 * farm's bus and makes the second network. From then on two networks travel together: as_written
 * without the farms' factors, and net, a copy with them. connected_plant cuts both down alike to
 * some of the farms, and place_farms pairs each farm with its bus index and mechanical power.
 * plant_of builds a plant made in code and skips the checks.
 */
#include "study/plant_input.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <utility>

#include "import/case_model.h"
#include "import/power_case.h"
#include "input/network_file.h"
#include "input/token_reader.h"
#include "input/wind_farm_file.h"
#include "model/error.h"
#include "model/network_check.h"
#include "platform/number_text.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {

// No induction generator of a wind farm is built for more (a VN above it is
// most likely in volts).
constexpr double kMostLikelyVN_kV = 35.0;

// Each farm's factor on the shunts at its bus: the network the farms see.
Network with_farms(Network net, const std::vector<WindFarm>& farms) {
  // The network comes in by value, so the factors land on a copy and the caller's as_written stays
  // without them.
  for (const WindFarm& farm : farms) apply_farm(net, farm);
  return net;
}

std::string mvar(double Q) { return std::isnan(Q) ? std::string("NaN") : significant(Q) + " Mvar"; }

}  // namespace

void check_reactive_limits(const PowerCase& c) {
  for (const CaseGenerator& g : c.generators) {
    if (!g.in_service) continue;
    const std::string limits = " (Qmax " + mvar(g.Qmax) + ", Qmin " + mvar(g.Qmin) + ")";
    // NaN is tested before the order of the limits, because a comparison with NaN is false and the
    // test below would let it pass. Infinite limits pass both tests, and so do equal ones.
    if (std::isnan(g.Qmax) || std::isnan(g.Qmin))
      case_error(c.path, g.line, "the generator's reactive limits are not both numbers" + limits);
    if (g.Qmax < g.Qmin) case_error(c.path, g.line, "the generator's Qmax is below its Qmin" + limits);
  }
}

Plant read_plant(const PlantSources& sources) {
  Plant plant;
  // The files of the working directory by their names alone, as windflow names them.
  auto in_dir = [&sources](const char* name) {
    // With dir "." the path is plain windfarm.txt; with dir ieee14 the folder is joined in front
    // of it.
    return sources.dir == "." ? std::string(name) : (std::filesystem::path(sources.dir) / name).string();
  };
  std::vector<std::string> farm_paths = sources.farm_paths;
  // The default path guarantees at least one farm, which farms[0] below relies on.
  if (farm_paths.empty()) farm_paths.push_back(in_dir("windfarm.txt"));
  for (const std::string& path : farm_paths) {
    plant.farms.push_back(read_wind_farm(path, Language::kEnglish));
    // Entry k here belongs to farm k; messages and connected_plant use the two lists by one index.
    plant.farm_sources.push_back(path);
  }
  plant.from_case = !sources.case_path.empty();
  if (plant.from_case) {
    plant.network_source = sources.case_path;
    const PowerCase c = read_power_case_file(sources.case_path);
    if (sources.reactive_limits) check_reactive_limits(c);
    CaseModel model = case_model(c);
    plant.as_written = rated_in(std::move(model.net), sources.rating);
    plant.notes = std::move(model.notes);
    plant.generators = std::move(model.generators);
  } else {
    plant.network_source = in_dir("windsystem.txt");
    // The reader checks the first farm's bus at its line; any size is taken.
    RecordLines lines;
    plant.as_written = read_network(plant.farms[0], plant.network_source, INT_MAX, plant.farm_sources[0],
                                    Language::kEnglish, &lines);
    check_network(plant.as_written, lines, plant.network_source);
  }
  // This comes last because it needs the farms, their sources and as_written all in place.
  place_plant_farms(plant);
  return plant;
}

void place_plant_farms(Plant& plant) {
  // A list that came with the case is kept; the buses' own figures stand in only where it is
  // empty.
  if (plant.generators.empty()) plant.generators = generators_of_buses(plant.as_written);
  for (std::size_t k = 0; k < plant.farms.size(); ++k) {
    const WindFarm& farm = plant.farms[k];
    // Machines of 690 V typed as VN 690 read as 690 kV, and their per-unit
    // impedances come out a million times too small.  A farm made in code
    // (line 0) has no place to name.
    if (farm.VN > kMostLikelyVN_kV)
      plant.hints.push_back((farm.VN_line > 0 ? plant.farm_sources[k] + ":" + std::to_string(farm.VN_line) + ": " : "") +
                            "hint: the machines' rated voltage VN is " + significant(farm.VN) + " kV, above " +
                            significant(kMostLikelyVN_kV) + " kV: VN is in kV (690 V is 0.69)");
    const int w = plant.as_written.index_of(farm.bus);
    const std::string at = plant.farm_sources[k] + ":" + std::to_string(farm.bus_line);
    // An unknown bus gives a negative index, which must be refused before buses[w] is read below.
    if (w < 0)
      throw Error(ErrorKind::kBadInput,
                  at + ": the farm's bus " + std::to_string(farm.bus) + " is not a bus of " + plant.network_source);
    if (plant.as_written.buses[w].type != BusType::kPQ)
      throw Error(ErrorKind::kBadInput, at + ": the farm's bus " + std::to_string(farm.bus) +
                                            " is a " + type_name(plant.as_written.buses[w].type) +
                                            " bus of " + plant.network_source + "; a farm can only feed a PQ bus");
  }
  // Made afresh from as_written once every farm has passed, so a throw above leaves net as it was.
  plant.net = with_farms(plant.as_written, plant.farms);
}

std::vector<ModelGenerator> generators_of_buses(const Network& net) {
  std::vector<ModelGenerator> generators;
  for (int k = 0; k < net.bus_count(); ++k) {
    const Bus& bus = net.buses[k];
    // A bus that is not PQ counts even at zero output. A PQ bus with Pg 0 and Qg 5 gives an entry,
    // one with both at 0 gives none.
    if (bus.type != BusType::kPQ || bus.Pg != 0.0 || bus.Qg != 0.0)
      generators.push_back({k, bus.Pg, bus.Qg, bus.Qmin, bus.Qmax, 0});
  }
  return generators;
}

Plant plant_of(std::vector<WindFarm> farms, Network as_written) {
  Plant plant;
  // The generators and net are made while as_written and farms still hold their contents; the
  // moves below must stay after them.
  plant.generators = generators_of_buses(as_written);
  plant.net = with_farms(as_written, farms);
  plant.farms = std::move(farms);
  plant.as_written = std::move(as_written);
  return plant;
}

// `connected` needs an entry for each farm, and each farm's bus must exist in net, since its index
// is used here without a test.
Plant connected_plant(const Plant& plant, const std::vector<bool>& connected) {
  Plant part;
  // The marks go by bus because farms can share one. With two farms at a bus and only one
  // connected, both marks are set and the bus is not emptied.
  std::vector<bool> kept(plant.net.bus_count(), false), left(plant.net.bus_count(), false);
  for (std::size_t k = 0; k < plant.farms.size(); ++k) {
    (connected[k] ? kept : left)[plant.net.index_of(plant.farms[k].bus)] = true;
    if (!connected[k]) continue;
    part.farms.push_back(plant.farms[k]);
    // A plant from plant_of has no farm sources, hence the test of the index.
    if (k < plant.farm_sources.size()) part.farm_sources.push_back(plant.farm_sources[k]);
  }
  // A bus that a connected farm shares keeps its shunts as the farms see them.
  auto emptied = [&](int bus) { return left[bus] && !kept[bus]; };
  auto without_left = [&](Network net) {
    // Only shunts are erased, never buses, so bus indices keep their meaning in the smaller
    // network.
    net.shunts.erase(std::remove_if(net.shunts.begin(), net.shunts.end(), [&](const Shunt& s) { return emptied(s.bus); }),
                     net.shunts.end());
    // Without this flag the bus keeps its load and generation, and only its shunts go.
    if (net.farm_replaces_bus_injection)
      for (int i = 0; i < net.bus_count(); ++i)
        if (emptied(i)) net.buses[i].Pl = net.buses[i].Ql = net.buses[i].Pg = net.buses[i].Qg = 0.0;
    return net;
  };
  part.as_written = without_left(plant.as_written);
  part.net = without_left(plant.net);
  part.network_source = plant.network_source;
  part.from_case = plant.from_case;
  return part;
}

void write_notes(std::ostream& out, const Plant& plant) {
  for (const std::string& note : plant.notes) out << "note: " << note << "\n";
  // Hints get no prefix here, as each already carries its own.
  for (const std::string& hint : plant.hints) out << hint << "\n";
}

std::vector<PlacedFarm> place_farms(const std::vector<WindFarm>& farms, const Network& net, int speed_code) {
  std::vector<PlacedFarm> placed;
  for (const WindFarm& farm : farms) placed.push_back({farm, net.index_of(farm.bus), mechanical_power(speed_code, farm)});
  return placed;
}

std::vector<PlacedFarm> place_farms(const Plant& plant, int speed_code) {
  return place_farms(plant.farms, plant.net, speed_code);
}

// On success only `code` is set, on failure only `problem`; the other keeps what it held.
bool parse_speed_code(const std::string& text, int& code, std::string& problem) {
  std::string listed;
  for (const TurbinePower& entry : kPowerTable) listed += (listed.empty() ? "" : ", ") + std::to_string(entry.speed);
  double value = 0.0;
  // The rated speed as every file writes it, 13.5, is its code 0 too.
  if (parse_decimal(text, value) && value == kRatedSpeed) {
    code = 0;
    return true;
  }
  // Comparing with the truncated value refuses fractions: 12.7 becomes 12 and differs, while 12.0
  // is equal and goes on to the table lookup.
  if (parse_decimal(text, value) && value == static_cast<int>(value) && is_listed_speed(static_cast<int>(value))) {
    code = static_cast<int>(value);
    return true;
  }
  problem = "--speed takes a listed wind speed in m/s (" + listed + "; 0 or 13.5 the rated speed), got '" + text + "'";
  return false;
}

}  // namespace windflow
