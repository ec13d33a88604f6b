#include "import/convert.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include "input/network_file.h"
#include "model/network.h"
#include "model/units.h"

namespace windflow {
namespace {

const char* type_name(int type) {
  switch (type) {
    case kCasePV: return "PV";
    case kCaseReference: return "slack";
    default: return "PQ";
  }
}

// Per-unit values on the case's base S to the program's 100 MVA base.
double impedance_on_base(double z, double S) { return S == kBaseMVA ? z : z * kBaseMVA / S; }
double admittance_on_base(double y, double S) { return S == kBaseMVA ? y : y * S / kBaseMVA; }

struct CaseNode {
  const CaseBus* record;
  int type;  // after the generators are counted
  double Pg = 0.0;
  double Qg = 0.0;
  double Vset = 0.0;
  bool has_generator = false;
  const CaseGenerator* setter = nullptr;
  int number = 0;  // the new one
};

// One line of the network file and the case line it comes from.
class NetworkText {
 public:
  template <typename... Parts>
  void line(long long source, const Parts&... parts) {
    std::ostringstream out;
    const char* separator = "";
    ((out << separator << parts, separator = " "), ...);
    text_ += out.str() + "\n";
    lines_.push_back(source);
  }
  const std::string& text() const { return text_; }
  const std::vector<long long>& lines() const { return lines_; }

 private:
  std::string text_;
  std::vector<long long> lines_;
};

// A value written to the network file: finite, or the record is refused.
std::string written(double value, const std::string& path, long long line, const std::string& what) {
  if (!std::isfinite(value))
    case_error(path, line, what + " leaves the range of numbers on the 100 MVA base");
  return shortest(value);
}

struct ShuntRecord {
  int bus;
  double G;
  double B;
  long long line;
  std::string what;
};

}  // namespace

ConvertedCase convert_case(const PowerCase& c, long long wind_bus) {
  const std::string& path = c.path;
  std::map<long long, CaseNode> buses;  // by the original number, in-service buses only
  std::vector<long long> order;    // original numbers in file order
  std::map<long long, const CaseBus*> dropped;
  for (const CaseBus& b : c.buses) {
    if (buses.count(b.number) || dropped.count(b.number))
      case_error(path, b.line, "bus " + std::to_string(b.number) + " is given a second time");
    if (b.type == kCaseIsolated) {
      dropped[b.number] = &b;
      continue;
    }
    buses[b.number] = CaseNode{&b, b.type};
    order.push_back(b.number);
  }

  for (const CaseGenerator& g : c.generators) {
    if (!g.in_service) continue;
    const auto it = buses.find(g.bus);
    if (it == buses.end())
      case_error(path, g.line, "the generator is at bus " + std::to_string(g.bus) + (dropped.count(g.bus) ? ", which is isolated" : ", which the case does not have"));
    CaseNode& bus = it->second;
    if (bus.has_generator && bus.type != kCasePQ && g.Vg != bus.Vset)
      case_error(path, g.line,
                 "the generators at bus " + std::to_string(g.bus) + " hold different voltages: " + shortest(bus.Vset) +
                     " (line " + std::to_string(bus.setter->line) + ") and " + shortest(g.Vg));
    if (!bus.has_generator) bus.setter = &g;
    bus.has_generator = true;
    bus.Pg += g.Pg;
    bus.Qg += g.Qg;
    bus.Vset = g.Vg;
  }
  int slack_count = 0;
  for (auto& [number, bus] : buses) {
    if (bus.type == kCasePV && !bus.has_generator) bus.type = kCasePQ;  // nothing holds its voltage
    if (bus.type == kCaseReference) ++slack_count;
  }
  if (slack_count != 1)
    case_error(path, 1, "the case has " + std::to_string(slack_count) + " reference (slack) buses; the program takes one");

  // PQ, then PV, then the slack bus, each group in the file's order.
  std::vector<CaseNode*> renumbered;
  for (int type : {kCasePQ, kCasePV, kCaseReference})
    for (long long number : order)
      if (buses[number].type == type) renumbered.push_back(&buses[number]);
  for (std::size_t k = 0; k < renumbered.size(); ++k) renumbered[k]->number = static_cast<int>(k + 1);

  const auto wind = buses.find(wind_bus);
  if (wind == buses.end())
    case_error(path, 1,
               "--wind-bus " + std::to_string(wind_bus) +
                   (dropped.count(wind_bus) ? " is an isolated bus" : " is not a bus of the case"));
  if (wind->second.type != kCasePQ)
    case_error(path, wind->second.record->line,
               "--wind-bus " + std::to_string(wind_bus) + " is a " + type_name(wind->second.type) +
                   " bus; the farm can only feed a PQ bus");

  const double S = c.baseMVA;
  NetworkText net;
  net.line(1, renumbered.size());
  for (const CaseNode* bus : renumbered) {
    const CaseBus& b = *bus->record;
    const std::string named = "bus " + std::to_string(b.number);
    const double V = bus->type == kCasePQ ? b.Vm : bus->has_generator ? bus->Vset : b.Vm;
    if (bus->type != kCasePQ && !(V > 0))
      case_error(path, bus->setter ? bus->setter->line : b.line, named + " holds no voltage above 0");
    // The program takes a magnitude near 0 as a flat start and refuses a negative one.
    if (V < 0 && std::fabs(V) >= kFlatStartBelow)
      case_error(path, b.line, named + " starts from a negative voltage magnitude, Vm = " + shortest(V));
    const long long line = bus->setter && bus->type != kCasePQ ? bus->setter->line : b.line;
    net.line(b.line, bus->number, type_code(bus->type == kCasePQ ? BusType::kPQ : bus->type == kCasePV ? BusType::kPV : BusType::kSlack),
             written(b.Pd, path, b.line, named + "'s load P"), written(b.Qd, path, b.line, named + "'s load Q"),
             written(bus->Pg, path, line, named + "'s generation P"),
             written(bus->Qg, path, line, named + "'s generation Q"),
             written(b.Va_deg * kPi / 180, path, b.line, named + "'s angle"),
             written(V, path, line, named + "'s voltage"));
  }

  std::vector<ShuntRecord> charging;  // of transformers, beside the bus shunts
  std::vector<const CaseBranch*> in_service;
  for (const CaseBranch& br : c.branches)
    if (br.in_service) in_service.push_back(&br);
  if (in_service.size() > static_cast<std::size_t>(kMaxRecords))
    case_error(path, in_service[kMaxRecords]->line,
               "the case has " + std::to_string(in_service.size()) + " branches in service; the program takes at most " +
                   std::to_string(kMaxRecords));
  net.line(1, in_service.size());
  for (const CaseBranch* branch : in_service) {
    const CaseBranch& br = *branch;
    const std::string named = "the branch " + std::to_string(br.from) + "-" + std::to_string(br.to);
    for (long long end : {br.from, br.to})
      if (!buses.count(end))
        case_error(path, br.line,
                   named + " ends at bus " + std::to_string(end) +
                       (dropped.count(end) ? ", which is isolated" : ", which the case does not have"));
    if (br.from == br.to) case_error(path, br.line, named + " runs from a bus to itself");
    if (br.r == 0.0 && br.x == 0.0) case_error(path, br.line, named + " has no impedance (r = x = 0)");
    if (br.shift_deg != 0.0)
      case_error(path, br.line, named + " shifts the phase by " + shortest(br.shift_deg) +
                                    " degrees: the program's format has no phase shift");
    const int i = buses[br.from].number;
    const int j = buses[br.to].number;
    const std::string R = written(impedance_on_base(br.r, S), path, br.line, named + "'s r");
    const std::string X = written(impedance_on_base(br.x, S), path, br.line, named + "'s x");
    const double b = admittance_on_base(br.b, S);
    // A ratio of 1 is a line, charging and all.
    if (br.tap == 0.0 || br.tap == 1.0) {
      net.line(br.line, i, j, R, X, written(b, path, br.line, named + "'s charging"));
      continue;
    }
    if (!(br.tap > 0)) case_error(path, br.line, named + " has a ratio below 0");
    net.line(br.line, -i, j, R, X, shortest(br.tap));
    // Yff = (ys + jb/2)/t², Ytt = ys + jb/2: the transformer's ys/t² and ys,
    // and shunts jb/(2t²) at the ratio end and jb/2 at the other.
    if (b != 0.0) {
      const std::string what = named + "'s charging";
      charging.push_back({i, 0.0, b / (2 * br.tap * br.tap), br.line, what});
      charging.push_back({j, 0.0, b / 2, br.line, what});
    }
  }

  std::vector<ShuntRecord> shunts;
  for (const CaseNode* bus : renumbered) {
    const CaseBus& b = *bus->record;
    if (b.Gs == 0.0 && b.Bs == 0.0) continue;
    shunts.push_back({bus->number, admittance_on_base(b.Gs, S), admittance_on_base(b.Bs, S), b.line,
                      "bus " + std::to_string(b.number) + "'s shunt"});
  }
  shunts.insert(shunts.end(), charging.begin(), charging.end());
  if (shunts.size() > static_cast<std::size_t>(kMaxRecords))
    case_error(path, shunts[kMaxRecords].line,
               "the case gives " + std::to_string(shunts.size()) + " shunts; the program takes at most " +
                   std::to_string(kMaxRecords));
  net.line(1, shunts.size());
  for (const ShuntRecord& sh : shunts)
    net.line(sh.line, sh.bus, written(sh.G, path, sh.line, sh.what), written(sh.B, path, sh.line, sh.what));

  ConvertedCase out;
  out.windsystem = net.text();
  out.source_lines = net.lines();
  out.wind_bus = wind->second.number;
  out.buses = static_cast<int>(renumbered.size());
  out.notes = c.notes;
  for (const ShuntRecord& sh : charging)
    if (sh.bus == out.wind_bus) {
      out.notes.push_back("the wind bus's shunts include the charging of a transformer (" + sh.what +
                          "); windflow's factor on the wind bus's shunts scales it too");
      break;
    }
  if (out.buses > kMaxBuses)
    out.notes.push_back("windflow takes at most " + std::to_string(kMaxBuses) + " buses (this network has " +
                        std::to_string(out.buses) +
                        "); the other programs (windflow-flow, windflow-sweep, windflow-limit) take any size");
  std::ostringstream map;
  map << "bus,original_bus,type" << (c.has_names ? ",name" : "") << "\n";
  for (const CaseNode* bus : renumbered) {
    map << bus->number << "," << bus->record->number << "," << type_name(bus->type);
    if (c.has_names) map << "," << csv_field(bus->record->name);
    map << "\n";
  }
  out.busmap = map.str();
  return out;
}

}  // namespace windflow
