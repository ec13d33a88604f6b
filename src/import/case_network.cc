/*
 * Turns a parsed case into the solver's network, with powers, impedances and admittances per unit
 * on kBaseMVA. Buses come first, since they fix the indices that generators and branches are
 * resolved through; generators then settle voltages, limits and bus types, so the reference bus is
 * counted after them. Branches follow, and a walk from the reference bus checks that the network
 * hangs together. Problems go to case_error() with a line of the case, and the code after each
 * check relies on that call not returning.
 */
#include "import/case_network.h"

#include <map>
#include <string>
#include <vector>

#include "model/units.h"

namespace windflow {
namespace {

// Impedances on the case's base S become per unit on kBaseMVA: z 100/S,
// admittances y S/100.
double impedance_on_base(double z, double S) { return S == kBaseMVA ? z : z * kBaseMVA / S; }
// Scales the opposite way to an impedance, as y is 1/z: with kBaseMVA 100 and S 50, z 0.1 becomes
// 0.2 and y 4 becomes 2. Equal bases skip the arithmetic and its rounding.
double admittance_on_base(double y, double S) { return S == kBaseMVA ? y : y * S / kBaseMVA; }

std::string bus_named(long long number) { return "bus " + std::to_string(number); }

}  // namespace

Network network_of_case(const PowerCase& c) {
  const std::string& path = c.path;
  const double S = c.baseMVA;
  Network net;
  std::map<long long, int> index;  // the case's number -> the network's bus
  // Isolated buses are left out of the network but remembered, to detect duplicates and to explain
  // a generator or branch that refers to one.
  std::map<long long, const CaseBus*> isolated;
  // Runs parallel to net.buses: records[k] is the source of bus k and supplies the line for a late
  // error.
  std::vector<const CaseBus*> records;
  for (const CaseBus& b : c.buses) {
    if (index.count(b.number) || isolated.count(b.number))
      case_error(path, b.line, bus_named(b.number) + " is given a second time");
    if (b.type == kCaseIsolated) {
      isolated[b.number] = &b;
      continue;
    }
    // Taken before the push below, so the count is the index this bus will get.
    index[b.number] = net.bus_count();
    records.push_back(&b);
    Bus bus;
    bus.number = static_cast<int>(b.number);
    bus.type = b.type == kCaseReference ? BusType::kSlack : b.type == kCasePV ? BusType::kPV : BusType::kPQ;
    bus.Pl = b.Pd / kBaseMVA;
    bus.Ql = b.Qd / kBaseMVA;
    bus.V = b.Vm;
    bus.theta = b.Va_deg * kPi / 180;
    // The limits start at zero because the generators' limits are added to them.
    bus.Qmin = 0.0;
    bus.Qmax = 0.0;
    net.buses.push_back(bus);
    if (c.has_names) net.names.push_back(b.name);
    if (b.Gs != 0.0 || b.Bs != 0.0)
      net.shunts.push_back({index[b.number], admittance_on_base(b.Gs, S), admittance_on_base(b.Bs, S)});
  }
  auto bus_of = [&](long long number, long long line, const std::string& what) {
    const auto it = index.find(number);
    if (it == index.end())
      case_error(path, line, what + " is at " + bus_named(number) +
                                 (isolated.count(number) ? ", which is isolated" : ", which the case does not have"));
    return it->second;
  };

  // The generators in service: their powers add up, their set point holds
  // the voltage of a PV or reference bus.
  std::vector<const CaseGenerator*> setter(net.bus_count(), nullptr);
  for (const CaseGenerator& g : c.generators) {
    // Skipped before the bus lookup, so a generator out of service may name an isolated or absent
    // bus.
    if (!g.in_service) continue;
    const int k = bus_of(g.bus, g.line, "the generator");
    Bus& bus = net.buses[k];
    // Comparing with the first generator is enough, as the others had to match it too. A PQ bus is
    // exempt because its voltage is not held.
    if (setter[k] && bus.type != BusType::kPQ && g.Vg != setter[k]->Vg)
      case_error(path, g.line,
                 "the generators at " + bus_named(g.bus) + " hold different voltages (line " +
                     std::to_string(setter[k]->line) + " and this one)");
    if (!setter[k]) setter[k] = &g;
    // With kBaseMVA 100, generators of 40 and 60 MW at one bus give Pg 1.0.
    bus.Pg += g.Pg / kBaseMVA;
    bus.Qg += g.Qg / kBaseMVA;
    bus.Qmin += g.Qmin / kBaseMVA;
    bus.Qmax += g.Qmax / kBaseMVA;
  }
  int slack_count = 0;
  for (int k = 0; k < net.bus_count(); ++k) {
    Bus& bus = net.buses[k];
    if (!setter[k]) {
      // Nothing holds its voltage: a PV bus becomes PQ.
      if (bus.type == BusType::kPV) bus.type = BusType::kPQ;
      // With no generator in service there are no limits to add up, so the zeros give way to an
      // unbounded range. A reference bus in this case keeps the voltage of its bus record.
      bus.Qmin = -HUGE_VAL;
      bus.Qmax = HUGE_VAL;
    } else if (bus.type != BusType::kPQ) {
      bus.V = setter[k]->Vg;
    }
    if (bus.type == BusType::kSlack) ++slack_count;
  }
  if (slack_count != 1)
    case_error(path, 1, "the case has " + std::to_string(slack_count) + " reference (slack) buses; a power flow takes one");

  for (const CaseBranch& br : c.branches) {
    if (!br.in_service) continue;
    Branch branch;
    branch.from = bus_of(br.from, br.line, "the branch");
    branch.to = bus_of(br.to, br.line, "the branch");
    if (branch.from == branch.to) case_error(path, br.line, "the branch joins " + bus_named(br.from) + " to itself");
    const double r = impedance_on_base(br.r, S);
    const double x = impedance_on_base(br.x, S);
    const double z = r * r + x * x;
    // Written as a negation so that a NaN is refused as well.
    if (!(z > 0.0)) case_error(path, br.line, "the branch has no impedance (r and x both 0)");
    // 1/(r + jx) is (r - jx)/(r² + x²): r 0.06 and x 0.08 give z 0.01, g 6 and b -8.
    branch.g = r / z;
    branch.b = -x / z;
    branch.half_charging = admittance_on_base(br.b, S) / 2;
    // A tap of 0 stands for no ratio and becomes K 1 below. Tap 0.98 makes a transformer, and so
    // does tap 0 with a shift of 30 degrees; tap 1 without a shift is a line.
    const bool transformer = (br.tap != 0.0 && br.tap != 1.0) || br.shift_deg != 0.0;
    branch.kind = transformer ? BranchKind::kTransformer : BranchKind::kLine;
    branch.K = br.tap == 0.0 ? 1.0 : br.tap;
    branch.shift = br.shift_deg * kPi / 180;
    branch.ratio_at_from = true;
    branch.rating = br.rate_MVA / kBaseMVA;
    net.branches.push_back(branch);
  }

  // Every bus must reach the reference bus through the branches.
  std::vector<std::vector<int>> joined(net.bus_count());
  for (const Branch& br : net.branches) {
    joined[br.from].push_back(br.to);
    joined[br.to].push_back(br.from);
  }
  std::vector<bool> reached(net.bus_count(), false);
  std::vector<int> front;
  for (int k = 0; k < net.bus_count(); ++k)
    if (net.buses[k].type == BusType::kSlack) {
      reached[k] = true;
      front.push_back(k);
    }
  while (!front.empty()) {
    const int k = front.back();
    front.pop_back();
    for (int j : joined[k])
      if (!reached[j]) {
        // Marked when queued, not when visited, so loops and parallel branches cannot queue a bus
        // twice and the walk ends.
        reached[j] = true;
        front.push_back(j);
      }
  }
  // Stops at the first unreached bus in the order of the case.
  for (int k = 0; k < net.bus_count(); ++k)
    if (!reached[k])
      case_error(path, records[k]->line,
                 bus_named(records[k]->number) + " is joined to the reference bus by no branch in service");
  return net;
}

}  // namespace windflow
