/*
 * Builds the wording of a plot from a Plant: what the network is called, which farms feed it and
 * how many Mvar of shunts stand at their buses, plus the quoting that lets such text go into a
 * gnuplot script.
 */
#include "study/plot_title.h"

#include <filesystem>
#include <set>

#include "model/units.h"

namespace windflow {
namespace {

// A farms' list longer than this is summed up.
constexpr std::size_t kFarmsListed = 3;

// The susceptance of the shunts at the farms' buses, each bus once.
double farm_bus_susceptance(const Network& net, const Plant& plant) {
  // Indices into the network rather than bus numbers, since shunt.bus is compared with them.
  std::set<int> buses;
  for (const WindFarm& farm : plant.farms) buses.insert(net.index_of(farm.bus));
  double B = 0.0;
  for (const Shunt& shunt : net.shunts)
    if (buses.count(shunt.bus)) B += shunt.B;
  return B;
}

}  // namespace

std::string network_name(const Plant& plant) {
  const std::filesystem::path source(plant.network_source);
  if (plant.from_case) return source.filename().string();
  // Made absolute first because a bare windsystem.txt has no parent: read in /data/grid it becomes
  // grid/windsystem.txt, and directly under the root just the file name.
  const std::filesystem::path folder = std::filesystem::absolute(source).lexically_normal().parent_path();
  return folder.filename().empty() ? source.filename().string()
                                   : (folder.filename() / source.filename()).generic_string();
}

std::string farms_text(const Plant& plant) {
  const std::vector<WindFarm>& farms = plant.farms;
  if (farms.size() == 1)
    return std::to_string(farms[0].N) + " turbines at bus " + std::to_string(farms[0].bus);
  if (farms.size() > kFarmsListed) {
    long long turbines = 0;
    for (const WindFarm& farm : farms) turbines += farm.N;
    return std::to_string(farms.size()) + " farms, " + std::to_string(turbines) + " turbines";
  }
  std::string text = std::to_string(farms.size()) + " farms: ";
  for (std::size_t f = 0; f < farms.size(); ++f)
    text += (f ? ", " : "") + std::to_string(farms[f].N) + (f ? "" : " turbines") + " at bus " +
            std::to_string(farms[f].bus);
  return text;
}

// The factor given takes the place of the farms' own, which as_written does not carry.
double farm_bus_shunt_mvar(const Plant& plant, double factor) {
  return factor * farm_bus_susceptance(plant.as_written, plant) * kBaseMVA;
}

double farm_bus_shunt_mvar(const Plant& plant) { return farm_bus_susceptance(plant.net, plant) * kBaseMVA; }

std::string gnuplot_string(const std::string& text) {
  std::string quoted = "'";
  // Within single quotes gnuplot reads two quotes as one, so it's is written 'it''s'.
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace windflow
