/*
 * Collects the elements of a case while the file is read and settles their buses at the end. Each
 * registering call records a connection, which the topology sees, and at the same index a target,
 * which says what to change in the case once the bus is known. place() then takes the bus of each
 * connection, from the file or from the node-breaker topology, and writes it through the target.
 * It has to come after the registering calls, and once only, since it adds loads and shunts to
 * what the buses already hold.
 */
#include "import/raw_places.h"

#include <algorithm>
#include <map>

namespace windflow {

// The two vectors grow together here and nowhere else; place() relies on entry k of one belonging
// to entry k of the other.
void RawPlaces::connect(long long bus, const std::string& key, const std::string& what, long long line,
                        Connection::Role role, const Target& target) {
  connections_.push_back({bus, key, what, line, role});
  targets_.push_back(target);
}

void RawPlaces::power(long long bus, const std::string& key, const std::string& what, long long line, double Pd,
                      double Qd, double Gs, double Bs) {
  connect(bus, key, what, line, Connection::kOther, {Target::kPower, 0, Pd, Qd, Gs, Bs});
}

void RawPlaces::generator(PowerCase& c, const CaseGenerator& g, const std::string& key, const std::string& what) {
  // The target's index is the size before the append, which is the place the generator is about to
  // take, so connect comes before push_back.
  connect(g.bus, key, what, g.line, g.in_service ? Connection::kGenerator : Connection::kOut,
          {Target::kGenerator, c.generators.size()});
  c.generators.push_back(g);
}

void RawPlaces::branch(PowerCase& c, const CaseBranch& br, const std::string& type, const std::string& ckt, double Gi,
                       double Bi, double Gj, double Bj) {
  const std::size_t k = c.branches.size();
  const Connection::Role role = br.in_service ? Connection::kBranchEnd : Connection::kOut;
  const std::string what = "the " + std::string(type == "B" ? "branch " : "transformer ") + std::to_string(br.from) + "-" +
                           std::to_string(br.to) + " '" + ckt + "'";
  // Each end's terminal names the other end's bus.
  const std::string at_from = type + " " + std::to_string(br.to) + " '" + ckt + "'";
  // Branch 101-102 '1' is "B 102 '1'" at bus 101 and "B 101 '1'" at bus 102.
  const std::string at_to = type + " " + std::to_string(br.from) + " '" + ckt + "'";
  connect(br.from, at_from, what, br.line, role, {Target::kFrom, k});
  connect(br.to, at_to, what, br.line, role, {Target::kTo, k});
  // place() sums power targets without looking at the branch, so the shunts of one out of service
  // must not be registered at all. They share the key of their branch end.
  if (br.in_service) {
    power(br.from, at_from, what, br.line, 0.0, 0.0, Gi, Bi);
    power(br.to, at_to, what, br.line, 0.0, 0.0, Gj, Bj);
  }
  c.branches.push_back(br);
}

void RawPlaces::winding(PowerCase& c, const CaseBranch& br, const std::string& key, const std::string& what, double Gm,
                        double Bm) {
  // Only the winding's own bus is connected. The star end has no terminal, so br.to keeps the
  // number it came with.
  connect(br.from, key, what, br.line, br.in_service ? Connection::kBranchEnd : Connection::kOut,
          {Target::kFrom, c.branches.size()});
  if (Gm != 0.0 || Bm != 0.0) power(br.from, key, what, br.line, 0.0, 0.0, Gm, Bm);
  c.branches.push_back(br);
}

void RawPlaces::place(PowerCase& c, const std::vector<RawSubstation>& substations, const std::vector<long long>& reserved) {
  std::vector<long long> at;
  for (const Connection& k : connections_) at.push_back(k.bus);
  std::vector<long long> cut_off;  // the buses the switching devices isolate, their generators out with them
  if (!substations.empty()) {
    long long last = 0;
    for (const CaseBus& b : c.buses) last = std::max(last, b.number);
    // Counts on from the largest bus, stepping over reserved numbers: with 500 the largest and 501
    // and 502 reserved, the first call gives 503 and the next 504.
    const auto new_number = [&reserved, &last]() {
      do ++last;
      while (std::find(reserved.begin(), reserved.end(), last) != reserved.end());
      return last;
    };
    Topology t = node_breaker_topology(substations, c.buses, connections_, new_number, c.path);
    at = std::move(t.bus_of);
    std::vector<CaseBus> kept;
    for (CaseBus& b : c.buses)
      if (std::find(t.removed.begin(), t.removed.end(), b.number) == t.removed.end()) kept.push_back(std::move(b));
    c.buses = std::move(kept);
    c.buses.insert(c.buses.end(), t.added.begin(), t.added.end());
    // Comes after the added buses are in, so that a new type can reach them too.
    for (CaseBus& b : c.buses)
      for (const auto& [bus, type] : t.retyped)
        if (b.number == bus) b.type = type;
    c.notes.insert(c.notes.end(), t.notes.begin(), t.notes.end());
    cut_off = std::move(t.isolated);
  }
  // Holds pointers into c.buses, so it is built only once that vector has its final size; a later
  // insertion could leave them dangling.
  std::map<long long, CaseBus*> bus;
  for (CaseBus& b : c.buses) bus[b.number] = &b;
  for (std::size_t k = 0; k < connections_.size(); ++k) {
    const Target& target = targets_[k];
    const long long number = at[k];
    switch (target.kind) {
      case Target::kPower:
        // Bus number 0 means the element is connected to no bus: a load or shunt is dropped, a
        // generator or branch goes out of service and keeps its old number.
        if (number != 0) {
          CaseBus& b = *bus.at(number);
          b.Pd += target.Pd;
          b.Qd += target.Qd;
          b.Gs += target.Gs;
          b.Bs += target.Bs;
        }
        break;
      case Target::kGenerator: {
        CaseGenerator& g = c.generators[target.index];
        if (number == 0 || std::find(cut_off.begin(), cut_off.end(), number) != cut_off.end()) g.in_service = false;
        if (number != 0) g.bus = number;
        break;
      }
      case Target::kFrom:
      case Target::kTo: {
        CaseBranch& br = c.branches[target.index];
        if (number == 0)
          br.in_service = false;
        else
          (target.kind == Target::kFrom ? br.from : br.to) = number;
        break;
      }
    }
  }
  // Needs both ends placed, hence a loop of its own: a branch 101-102 whose ends merge becomes
  // 101-101.
  for (CaseBranch& br : c.branches)
    if (br.in_service && br.from == br.to) {
      br.in_service = false;
      c.notes.push_back("the branch at line " + std::to_string(br.line) + " has both ends at bus " + std::to_string(br.from) +
                        " through closed switching devices and carries nothing; it is left out");
    }
}

}  // namespace windflow
