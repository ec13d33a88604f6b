// What no power flow can take in a network whose records are each well
// formed: a bus that no chain of branches joins to the slack bus, whose
// angle then no equation fixes, and a transformer's ratio below 0.  A
// published case is checked so as it is normalised, windsystem.txt as the
// companion programs read it (windflow's own run takes the file as its
// iteration finds it).
#pragma once

#include <string>
#include <vector>

#include "model/network.h"

namespace windflow {

// Where each bus and branch of a network stands in its file.
struct RecordLines {
  std::vector<long long> buses;
  std::vector<long long> branches;
};

// Throws the bad-input Error "path:line: message" at the first such bus or
// branch; the buses and branches are named by their numbers in `net`.
void check_network(const Network& net, const RecordLines& lines, const std::string& path);

}  // namespace windflow
