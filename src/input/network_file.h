// windsystem.txt: the buses, branches and shunts of the network, without labels.
#pragma once

#include <iosfwd>
#include <string>

#include "model/farm.h"
#include "model/network.h"
#include "model/network_check.h"
#include "input/token_reader.h"
#include "platform/byte_source.h"

namespace windflow {

constexpr int kMaxBuses = 20;

// Branches (parallel ones included) or shunts beyond any network of 20 buses:
// an endless stream of records stops here instead of filling the memory.
constexpr int kMaxRecords = 100000;

// A voltage magnitude written below this means a flat start at kFlatStartVoltage.
constexpr double kFlatStartBelow = 1e-8;
constexpr double kFlatStartVoltage = 1.0;

// Reads the network in per unit: powers divided by the base, the flat start
// for a voltage below kFlatStartBelow, each branch decoded (a negative end
// marks a transformer's ratio end; a line's charging is split between its
// ends).  The buses must come PQ first, then PV, then one slack bus last, and
// the farm's bus must be a PQ bus.  Throws the bad-input Error, and right
// after the bus count an Error of kind kTooManyBuses beyond `max_buses`
// (windflow's kMaxBuses; the other programs take any size), its messages in
// `language`.  The farm's factor on the wind bus's shunts is not applied
// (model/farm.h).
Network read_network(ByteSource& in, const std::string& source, const WindFarm& farm, int max_buses = kMaxBuses,
                     const std::string& farm_source = "windfarm.txt", Language language = Language::kChinese);
Network read_network(std::istream& in, const std::string& source, const WindFarm& farm, int max_buses = kMaxBuses,
                     const std::string& farm_source = "windfarm.txt", Language language = Language::kChinese);

// The same, from the file at `path` (windsystem.txt in the working directory
// by default), named by its path in messages.  A count of more buses than
// windflow takes, and than the file's size can hold, is refused at its line.
// `lines`, where given, gets the line of each bus and branch record.
Network read_network(const WindFarm& farm, const std::string& path = "windsystem.txt", int max_buses = kMaxBuses,
                     const std::string& farm_source = "windfarm.txt", Language language = Language::kChinese,
                     RecordLines* lines = nullptr);

}  // namespace windflow
