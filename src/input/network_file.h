// windsystem.txt: the buses, branches and shunts of the network, without labels.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "input/records.h"

namespace windflow {

constexpr int kMaxBuses = 20;

// Branches (parallel ones included) or shunts beyond any network of 20 buses:
// an endless stream of records stops here instead of filling the memory.
constexpr int kMaxRecords = 100000;

// A voltage magnitude written below this means a flat start at kFlatStartVoltage.
constexpr double kFlatStartBelow = 1e-8;
constexpr double kFlatStartVoltage = 1.0;

// The network file gives more than kMaxBuses buses: the run ends with status 1
// and no message.
struct TooManyBuses {};

// Every array has one element more than records; element 0 is never used.
struct Network {
  int n = 0;      // buses
  int m = 0;      // PQ buses, 1..m
  int npv = 0;    // PV buses, m+1..n-1
  int slack = 0;  // the type-3 bus, always n
  int nbranch = 0;
  int nshunt = 0;
  std::vector<Bus> buses;
  std::vector<Branch> branches;
  std::vector<Shunt> shunts;
};

// Reads the network in per unit: powers divided by the base, the flat start
// for a voltage below kFlatStartBelow, half the charging of each line, and the
// susceptance of the shunts at the wind bus times farm.shunt_scale.  Throws
// TooManyBuses right after the bus count, and InputError on bad input: the
// buses must come PQ first, then PV, then one slack bus last, and the wind bus
// must be a PQ bus.
Network read_network(std::istream& in, const std::string& source, const WindFarm& farm);

// The same without the factor on the wind bus's shunts, so that a study can
// apply one factor after another to one reading.  `max_buses` above kMaxBuses
// reads the larger networks of the programs that take them.
Network read_network_as_written(std::istream& in, const std::string& source, const WindFarm& farm,
                                int max_buses = kMaxBuses);

// Multiplies the susceptance of every shunt at the wind bus by farm.shunt_scale.
void scale_wind_bus_shunts(Network& net, const WindFarm& farm);

// The same, from windsystem.txt in the working directory.
Network read_network(const WindFarm& farm);

}  // namespace windflow
