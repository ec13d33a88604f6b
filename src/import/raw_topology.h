// The node-breaker data of a PSS/E RAW file (v35's SUBSTATION section) and
// the topology they give: nodes joined through closed switching devices are
// one bus, so a bus whose nodes an open device separates is split into a bus
// for each group of nodes, carrying the equipment whose terminals sit on
// them, and buses whose nodes a closed device joins are one.  Where every
// device of a bus is closed and joins only its own nodes, the bus is what the
// bus-branch sections say.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "import/power_case.h"
#include "import/raw_records.h"

namespace windflow {

struct RawSubstation {
  struct Node {
    long long number = 0;  // NI, within the substation
    std::string name;
    long long bus = 0;  // I: the bus the node is part of
    bool in_service = true;
    double VM = 0.0;  // 0 where not given
    double VA_deg = 0.0;
    long long line = 0;
  };
  struct Device {
    long long from = 0, to = 0;  // nodes
    bool closed = true;
    long long line = 0;
  };
  struct Terminal {
    long long bus = 0;
    long long node = 0;
    std::string key;  // what it connects, as Connection::key
    long long line = 0;
  };
  long long number = 0;
  std::string name;
  long long line = 0;
  std::vector<Node> nodes;
  std::vector<Device> devices;
  std::vector<Terminal> terminals;
};

// One substation block after its first record: `next(kind)` gives the next
// record of the block (its node, switching device and terminal parts each
// closed by a 0).  Throws the bad-input Error at the offending line.
RawSubstation raw_substation(const RawRecord& head, const std::function<RawRecord(const std::string& kind)>& next);

// One connection of an element to a bus, as a terminal record names it.
struct Connection {
  long long bus = 0;
  // The element as a terminal names it at this bus: its type and identifier
  // ("L '1'", "M '1'", "S '1'", "F '1'"; a branch end "B 102 '1'", a
  // transformer end "2 102 '1'" or "3 102 301 '1'" with the other buses).
  std::string key;
  std::string what;  // for messages: "the load 101 '1'"
  long long line = 0;
  // A generator or a branch end in service, other equipment in service, or
  // equipment out of service (which needs no terminal record).
  enum Role { kOther, kGenerator, kBranchEnd, kOut } role = kOther;
};

struct Topology {
  // Per connection: the bus it sits on, 0 where its node is out of service.
  std::vector<long long> bus_of;
  std::vector<CaseBus> added;          // the buses that split off
  std::vector<long long> removed;      // buses joined into another
  std::vector<long long> isolated;     // buses (old or added) left with no branch: out with their equipment
  std::vector<std::pair<long long, int>> retyped;  // bus, its type now
  std::vector<std::string> notes;
};

// `new_number()` numbers each bus that splits off, in the order of their
// first nodes.
Topology node_breaker_topology(const std::vector<RawSubstation>& substations, const std::vector<CaseBus>& buses,
                               const std::vector<Connection>& connections, const std::function<long long()>& new_number,
                               const std::string& path);

}  // namespace windflow
