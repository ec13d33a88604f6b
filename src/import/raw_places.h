// Where each element of a RAW file sits, as a node-breaker terminal record
// names it, and what it adds to its bus: loads and shunts are summed into
// their bus, generators and branch ends set to it, once the node-breaker
// topology (import/raw_topology.h) has said which bus that is.
#pragma once

#include <string>
#include <vector>

#include "import/power_case.h"
#include "import/raw_topology.h"

namespace windflow {

class RawPlaces {
 public:
  // A load's, a shunt's or a converter's fixed powers (MW, Mvar; shunts per
  // unit on the case's base), `key` its terminal's type and identifier.
  void power(long long bus, const std::string& key, const std::string& what, long long line, double Pd, double Qd,
             double Gs, double Bs);
  // Appends the generator to the case.
  void generator(PowerCase& c, const CaseGenerator& g, const std::string& key, const std::string& what);
  // Appends the branch to the case: `type` B for a branch or a switching
  // device, 2 for a two-winding transformer; the shunts at its ends while it
  // is in service.
  void branch(PowerCase& c, const CaseBranch& br, const std::string& type, const std::string& ckt, double Gi = 0.0,
              double Bi = 0.0, double Gj = 0.0, double Bj = 0.0);
  // Appends a three-winding transformer's winding, from its bus to the star,
  // with the magnetising admittance at its bus (winding 1).
  void winding(PowerCase& c, const CaseBranch& br, const std::string& key, const std::string& what, double Gm, double Bm);

  // The topology of `substations` (none: every bus as it is), then every
  // element at its bus.  The buses that split off are numbered after the
  // file's largest, past the numbers `reserved` (the star buses').
  void place(PowerCase& c, const std::vector<RawSubstation>& substations, const std::vector<long long>& reserved);

 private:
  struct Target {
    enum Kind { kPower, kGenerator, kFrom, kTo } kind;
    std::size_t index = 0;  // of the generator or branch
    double Pd = 0.0, Qd = 0.0, Gs = 0.0, Bs = 0.0;
  };
  void connect(long long bus, const std::string& key, const std::string& what, long long line, Connection::Role role,
               const Target& target);

  std::vector<Connection> connections_;
  std::vector<Target> targets_;
};

}  // namespace windflow
