/*
 * Parses a substation block into nodes, devices and terminals, then works out from such blocks
 * which bus each piece of equipment sits on. Nodes joins nodes by union-find;
 * node_breaker_topology numbers the joined sets as groups and puts connections into them through
 * the terminal records. What a group holds decides whether it keeps a bus number, gets a new one
 * or goes without. The order of the steps matters: numbers need the held equipment, and types,
 * notes and bus_of need the numbers.
 */
#include "import/raw_topology.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <numeric>

namespace windflow {
namespace {

// A part ends at a record of exactly one unquoted field 0; a quoted '0', or a 0 followed by more
// fields, is data.
bool is_end(const RawRecord& r) { return r.size() == 1 && !r.quoted(1) && r.text(1) == "0"; }

std::string listed(const std::vector<long long>& numbers) {
  std::string text;
  // The separator goes before each number but the first: 3, 4 and 7 give "3, 4 and 7", and two
  // numbers give just "3 and 4".
  for (std::size_t k = 0; k < numbers.size(); ++k)
    text += (k == 0 ? "" : k + 1 == numbers.size() ? " and " : ", ") + std::to_string(numbers[k]);
  return text;
}

// The nodes of every substation in one numbering, joined by union-find.
class Nodes {
 public:
  // Keeps pointers into the caller's substations, so these must outlive the object and their node
  // vectors must not change.
  explicit Nodes(const std::vector<RawSubstation>& substations) {
    for (std::size_t s = 0; s < substations.size(); ++s)
      for (const RawSubstation::Node& n : substations[s].nodes) {
        // Node numbers are unique within a substation only, so the key pairs them with the
        // substation's index.
        index_[{s, n.number}] = static_cast<int>(all_.size());
        all_.push_back(&n);
      }
    parent_.resize(all_.size());
    std::iota(parent_.begin(), parent_.end(), 0);
    for (std::size_t s = 0; s < substations.size(); ++s)
      for (const RawSubstation::Device& d : substations[s].devices) {
        const int a = at(s, d.from), b = at(s, d.to);
        // A node out of service joins nothing, even through a closed device: with devices 1-2 and
        // 2-3 closed and node 2 out, nodes 1 and 3 stay apart.
        if (d.closed && all_[a]->in_service && all_[b]->in_service) parent_[root(a)] = root(b);
      }
  }
  int count() const { return static_cast<int>(all_.size()); }
  const RawSubstation::Node& node(int k) const { return *all_[k]; }
  int at(std::size_t substation, long long number) const { return index_.at({substation, number}); }
  // Finds the set's representative, pointing the nodes it passes at their grandparents so that
  // later searches are shorter. This writes parent_, which is why the method is not const.
  int root(int k) {
    while (parent_[k] != k) k = parent_[k] = parent_[parent_[k]];
    return k;
  }

 private:
  std::vector<const RawSubstation::Node*> all_;
  std::map<std::pair<std::size_t, long long>, int> index_;
  std::vector<int> parent_;
};

}  // namespace

// IS, 'NAME', LATI, LONG, SRG; then the block's three parts:
//   NI, 'NAME', I, STATUS, VM, VA                      nodes
//   NI, NJ, 'CKT', 'NAME', TYPE, STATUS, NSTAT, X, ...  switching devices between nodes
//   I, NI, TYPE, ID  (a branch I, NI, 'B', J, CKT; a transformer I, NI, '2',
//   J, CKT or I, NI, '3', J, K, CKT)                    equipment terminals
RawSubstation raw_substation(const RawRecord& head, const std::function<RawRecord(const std::string& kind)>& next) {
  // The three parts are read in the block's order, and the nodes have to come first because
  // devices and terminals are checked against them.
  RawSubstation s;
  s.number = head.integer(1, "IS", 0);
  s.name = head.text(2);
  s.line = head.line();
  std::map<long long, const RawSubstation::Node*> nodes;
  for (RawRecord r = next("substation node"); !is_end(r); r = next("substation node")) {
    RawSubstation::Node n;
    n.number = r.integer(1, "NI", 0);
    if (n.number < 1) r.fail("the node number NI must be 1 or more, not " + r.text(1));
    n.name = r.text(2);
    n.bus = r.bus(3, "I");
    n.in_service = r.integer(4, "STATUS", 1) != 0;
    n.VM = r.real(5, "VM", 0.0);
    n.VA_deg = r.real(6, "VA", 0.0);
    n.line = r.line();
    // A repeated number would overwrite the first node's entry in the index of Nodes, so it is
    // refused here.
    for (const RawSubstation::Node& other : s.nodes)
      if (other.number == n.number)
        r.fail("node " + std::to_string(n.number) + " of substation " + std::to_string(s.number) +
               " is given a second time (first at line " + std::to_string(other.line) + ")");
    s.nodes.push_back(n);
  }
  // Finds a node by number or fails at the record. A missing field reads as 0, which matches no
  // node since NI starts at 1. The reference points into s.nodes, which no longer grows once the
  // node part is read. Numbers checked here are the ones Nodes::at can look up later.
  auto node_of = [&s](const RawRecord& r, std::size_t k, const char* name) -> const RawSubstation::Node& {
    const long long number = r.integer(k, name, 0);
    for (const RawSubstation::Node& n : s.nodes)
      if (n.number == number) return n;
    r.fail("the " + r.kind() + " names node " + r.text(k) + ", which substation " + std::to_string(s.number) +
           " does not have");
  };
  for (RawRecord r = next("substation switching device"); !is_end(r); r = next("substation switching device")) {
    RawSubstation::Device d;
    d.from = node_of(r, 1, "NI").number;
    d.to = node_of(r, 2, "NJ").number;
    d.closed = r.integer(6, "STATUS", 1) != 0;
    d.line = r.line();
    s.devices.push_back(d);
  }
  for (RawRecord r = next("equipment terminal"); !is_end(r); r = next("equipment terminal")) {
    RawSubstation::Terminal t;
    t.bus = r.bus(1, "I");
    const RawSubstation::Node& n = node_of(r, 2, "NI");
    // The topology looks a terminal up by its bus but takes the group from its node, so the two
    // must agree.
    if (n.bus != t.bus)
      r.fail("the terminal at bus " + std::to_string(t.bus) + " names node " + std::to_string(n.number) +
             ", which is part of bus " + std::to_string(n.bus));
    t.node = n.number;
    t.line = r.line();
    // The keys built below must equal Connection::key character for character, since the two are
    // compared as strings. A missing identifier counts as '1'.
    const std::string type = upper_id(r.text(3));
    if (type == "B" || type == "2") {
      t.key = type + " " + std::to_string(r.bus(4, "J")) + " '" + upper_id(r.text(5, "1")) + "'";
    } else if (type == "3") {
      const long long J = r.bus(4, "J"), K = r.bus(5, "K");
      // The other two buses go in ascending order, so J = 301, K = 102 and J = 102, K = 301 both
      // give "3 102 301 '1'".
      t.key = "3 " + std::to_string(std::min(J, K)) + " " + std::to_string(std::max(J, K)) + " '" + upper_id(r.text(6, "1")) + "'";
    } else if (type.size() == 1 && std::isalpha(static_cast<unsigned char>(type[0]))) {
      t.key = type + " '" + upper_id(r.text(4, "1")) + "'";
    } else {
      r.fail("the terminal's equipment type must be a letter (L, F, S, M, D, V, B) or 2 or 3, not " + shown(r.text(3)));
    }
    s.terminals.push_back(t);
  }
  return s;
}

Topology node_breaker_topology(const std::vector<RawSubstation>& substations, const std::vector<CaseBus>& buses,
                               const std::vector<Connection>& connections, const std::function<long long()>& new_number,
                               const std::string& path) {
  Nodes nodes(substations);
  const int n = nodes.count();
  std::map<long long, const CaseBus*> bus_record;
  for (const CaseBus& b : buses) bus_record[b.number] = &b;

  // Each node's group (-1 out of service), numbered in the nodes' order.
  std::vector<int> group(n, -1);
  std::map<int, int> group_of_root;
  for (int k = 0; k < n; ++k) {
    if (!nodes.node(k).in_service) continue;
    // The map's size before the insertion is the next free group number; a root seen before keeps
    // the number it has. Roots 5, 5, 2 give groups 0, 0, 1.
    const auto [it, fresh] = group_of_root.emplace(nodes.root(k), static_cast<int>(group_of_root.size()));
    group[k] = it->second;
  }
  const int groups = static_cast<int>(group_of_root.size());
  std::map<long long, std::vector<int>> nodes_of_bus;  // in the file's order
  for (int k = 0; k < n; ++k) {
    const long long bus = nodes.node(k).bus;
    // Past this check, bus_record has an entry for the bus of each node, which the lookups below
    // dereference without testing.
    if (!bus_record.count(bus))
      case_error(path, nodes.node(k).line, "the node is part of bus " + std::to_string(bus) + ", which the BUS data do not have");
    nodes_of_bus[bus].push_back(k);
  }
  std::map<std::pair<long long, std::string>, int> terminal;  // (bus, key) -> node
  for (std::size_t s = 0; s < substations.size(); ++s)
    for (const RawSubstation::Terminal& t : substations[s].terminals) {
      const auto [it, fresh] = terminal.emplace(std::make_pair(t.bus, t.key), nodes.at(s, t.node));
      if (!fresh) case_error(path, t.line, "the terminal of " + t.key + " at bus " + std::to_string(t.bus) + " is given a second time");
    }

  // A bus is split where its nodes in service fall in more than one group,
  // or some are out of service.
  std::map<long long, std::vector<int>> live_groups;
  std::map<long long, bool> split;
  for (const auto& [bus, list] : nodes_of_bus) {
    // Groups are listed in the order of the bus's nodes, so live[0] is the group of its first node
    // in service.
    std::vector<int>& live = live_groups[bus];
    bool dead = false;
    for (int k : list) {
      if (group[k] < 0) dead = true;
      else if (std::find(live.begin(), live.end(), group[k]) == live.end()) live.push_back(group[k]);
    }
    split[bus] = live.size() > 1 || dead;
  }

  // Each connection's group: -1 on a node out of service, -2 at a bus
  // without nodes (it stays where it is).
  std::vector<int> at_group(connections.size(), -2);
  struct Held {
    bool any = false, branch = false, generator = false;
  };
  std::vector<Held> held(groups);
  for (std::size_t c = 0; c < connections.size(); ++c) {
    const Connection& k = connections[c];
    if (!nodes_of_bus.count(k.bus)) continue;
    const auto t = terminal.find({k.bus, k.key});
    // A terminal record decides even where the bus is not split, and gives -1 if its node is out
    // of service.
    if (t != terminal.end()) {
      at_group[c] = group[t->second];
    } else if (!split[k.bus] || k.role == Connection::kOut) {
      // An unsplit bus has exactly one live group, so no terminal record is needed. Equipment out
      // of service at a split bus goes to the first live group, or to -1 if there is none.
      const std::vector<int>& live = live_groups[k.bus];
      at_group[c] = live.empty() ? -1 : live[0];
    } else {
      case_error(path, k.line, k.what + " is at bus " + std::to_string(k.bus) +
                                   ", which open switching devices or nodes out of service split, and no equipment terminal "
                                   "record (" + k.key + ") puts it on one of its nodes");
    }
    // Equipment out of service is not counted as held, so it can neither win a bus's number for
    // its group nor cause a new bus.
    if (at_group[c] < 0 || k.role == Connection::kOut) continue;
    Held& h = held[at_group[c]];
    h.any = true;
    h.branch = h.branch || k.role == Connection::kBranchEnd;
    h.generator = h.generator || k.role == Connection::kGenerator;
  }

  // The group that keeps a bus's number: the first of its groups that holds
  // equipment.  A group that keeps no number but holds some is a new bus.
  std::vector<std::vector<long long>> keeps(groups);  // the numbers each group keeps, in the nodes' order
  for (const auto& [bus, live] : live_groups) {
    if (live.empty()) continue;
    // If no group holds equipment the first live one keeps the number. With bus 101 in groups 0
    // and 1 and a load only in group 1, group 1 keeps 101.
    int primary = live[0];
    for (int g : live)
      if (held[g].any) {
        primary = g;
        break;
      }
    keeps[primary].push_back(bus);
  }
  std::vector<int> first_node(groups, -1);
  // Running backwards leaves the lowest node index of each group in place.
  for (int k = n - 1; k >= 0; --k)
    if (group[k] >= 0) first_node[group[k]] = k;
  Topology out;
  std::vector<long long> number(groups, 0);
  for (int g = 0; g < groups; ++g) {
    const long long home = nodes.node(first_node[g]).bus;
    if (!keeps[g].empty()) {
      // The keeps lists were filled in bus number order; after sorting by first node, the bus that
      // comes first in the file gives the joined bus its number and the rest are removed.
      std::sort(keeps[g].begin(), keeps[g].end(), [&](long long a, long long b) {
        return nodes_of_bus[a][0] < nodes_of_bus[b][0];
      });
      number[g] = keeps[g][0];
      for (std::size_t k = 1; k < keeps[g].size(); ++k) out.removed.push_back(keeps[g][k]);
      if (keeps[g].size() > 1)
        out.notes.push_back("buses " + listed(keeps[g]) + " are joined by closed switching devices and read as bus " +
                            std::to_string(number[g]));
    } else if (held[g].any) {
      // Groups are visited in the order of their first nodes, which fixes the order of the new
      // numbers. A group that neither keeps a number nor holds equipment stays at 0, the mark
      // tested below.
      number[g] = new_number();
      CaseBus b = *bus_record[home];
      b.number = number[g];
      // The home bus's load and shunt must not be copied, or they would be counted twice.
      b.Pd = b.Qd = b.Gs = b.Bs = 0.0;
      const RawSubstation::Node& node = nodes.node(first_node[g]);
      // A VM of 0 means not given, and the voltage copied from the home bus then stays, angle
      // included.
      if (node.VM > 0) {
        b.Vm = node.VM;
        b.Va_deg = node.VA_deg;
      }
      b.name = node.name.empty() ? b.name : b.name + " / " + node.name;
      b.line = node.line;
      out.added.push_back(b);
    }
  }

  // The types of the buses that changed: a swing bus's type stays with the
  // group of its first generator in service (or the group that keeps its
  // number), the other groups of a swing or generator bus are generator
  // buses where a generator in service is on them; a group without a branch
  // in service is isolated.
  std::vector<bool> swing(groups, false);
  for (const auto& [bus, live] : live_groups) {
    if (bus_record[bus]->type != kCaseReference) continue;
    // Both searches stop once g is set: the order of the connections picks among several
    // generators, and the group keeping the number is tried only if none sits on a live node.
    int g = -1;
    for (std::size_t c = 0; c < connections.size() && g < 0; ++c)
      if (connections[c].bus == bus && connections[c].role == Connection::kGenerator && at_group[c] >= 0) g = at_group[c];
    for (int k = 0; k < groups && g < 0; ++k)
      if (std::find(keeps[k].begin(), keeps[k].end(), bus) != keeps[k].end()) g = k;
    if (g >= 0) swing[g] = true;
  }
  for (int g = 0; g < groups; ++g) {
    if (number[g] == 0) continue;
    std::vector<long long> of;  // the buses whose nodes the group holds
    for (int k = 0; k < n; ++k)
      if (group[k] == g && std::find(of.begin(), of.end(), nodes.node(k).bus) == of.end()) of.push_back(nodes.node(k).bus);
    bool touched = of.size() > 1, regulated = false;
    for (long long bus : of) {
      touched = touched || split[bus];
      regulated = regulated || bus_record[bus]->type == kCasePV || bus_record[bus]->type == kCaseReference;
    }
    // A group made up of one unsplit bus keeps the type it had, even without a branch.
    if (!touched) continue;
    // If a generator bus splits in two and only one group has a generator in service, that group
    // stays kCasePV and the other becomes kCasePQ. The branch test comes after and overrides a
    // swing type too.
    int type = swing[g] ? kCaseReference : regulated && held[g].generator ? kCasePV : kCasePQ;
    if (!held[g].branch) {
      type = kCaseIsolated;
      out.isolated.push_back(number[g]);
    }
    out.retyped.push_back({number[g], type});
  }

  for (const auto& [bus, is_split] : split) {
    if (!is_split) continue;
    // Builds a text such as "nodes 1 and 2 are bus 101; node 3 is bus 901; node 4 is out of
    // service, with the equipment on it".
    std::vector<long long> dead;
    std::string pieces;
    for (int g : live_groups[bus]) {
      std::vector<long long> in;
      for (int k : nodes_of_bus[bus])
        if (group[k] == g) in.push_back(nodes.node(k).number);
      pieces += std::string(pieces.empty() ? "" : "; ") + (in.size() == 1 ? "node " : "nodes ") + listed(in) +
                (number[g] == 0 ? (in.size() == 1 ? " holds" : " hold") + std::string(" no equipment")
                                : (in.size() == 1 ? " is" : " are") + std::string(" bus ") + std::to_string(number[g]));
    }
    for (int k : nodes_of_bus[bus])
      if (group[k] < 0) dead.push_back(nodes.node(k).number);
    if (!dead.empty())
      pieces += std::string(pieces.empty() ? "" : "; ") + (dead.size() == 1 ? "node " : "nodes ") + listed(dead) +
                (dead.size() == 1 ? " is" : " are") + " out of service, with the equipment on " +
                (dead.size() == 1 ? "it" : "them");
    out.notes.push_back("bus " + std::to_string(bus) + " is split by its substation's open switching devices: " + pieces);
  }
  for (long long bus : out.isolated)
    out.notes.push_back("bus " + std::to_string(bus) + " is left without a branch in service by the switching devices and is "
                        "isolated, its load and generators out with it");
  if (out.notes.empty()) {
    std::size_t count = 0;
    for (const RawSubstation& s : substations) count += s.nodes.size();
    out.notes.push_back("the node-breaker data (" + std::to_string(substations.size()) +
                        (substations.size() == 1 ? " substation, " : " substations, ") + std::to_string(count) +
                        " nodes) leave every bus as the bus-branch data give it");
  }

  out.bus_of.resize(connections.size());
  // Equipment in service in a live group finds a number here, because being held made its group
  // keep one or get a new one.
  for (std::size_t c = 0; c < connections.size(); ++c)
    out.bus_of[c] = at_group[c] == -2 ? connections[c].bus : at_group[c] == -1 ? 0 : number[at_group[c]];
  return out;
}

}  // namespace windflow
