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

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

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

}  // namespace

std::string shortest(double value) {
  if (value == 0.0) return "0";  // no "-0"
  char text[64];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  return std::string(text, r.ptr);
}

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
  if (buses.size() > static_cast<std::size_t>(kMaxBuses))
    case_error(path, 1,
               "the case has " + std::to_string(buses.size()) + " buses in service; the program takes at most " +
                   std::to_string(kMaxBuses));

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
  std::ostringstream net;
  net << renumbered.size() << "\n";
  for (const CaseNode* bus : renumbered) {
    const CaseBus& b = *bus->record;
    const double V = bus->type == kCasePQ ? b.Vm : bus->has_generator ? bus->Vset : b.Vm;
    if (bus->type != kCasePQ && !(V > 0))
      case_error(path, bus->setter ? bus->setter->line : b.line,
                 "bus " + std::to_string(b.number) + " holds no voltage above 0");
    net << bus->number << " " << type_code(bus->type == kCasePQ ? BusType::kPQ : bus->type == kCasePV ? BusType::kPV : BusType::kSlack) << " "
        << shortest(b.Pd) << " " << shortest(b.Qd) << " " << shortest(bus->Pg) << " " << shortest(bus->Qg) << " "
        << shortest(b.Va_deg * kPi / 180) << " " << shortest(V) << "\n";
  }

  std::ostringstream branches;
  int nbranch = 0;
  for (const CaseBranch& br : c.branches) {
    if (!br.in_service) continue;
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
    const std::string R = shortest(impedance_on_base(br.r, S));
    const std::string X = shortest(impedance_on_base(br.x, S));
    // A ratio of 1 is a line, charging and all.
    if (br.tap == 0.0 || br.tap == 1.0) {
      branches << i << " " << j << " " << R << " " << X << " " << shortest(admittance_on_base(br.b, S)) << "\n";
    } else {
      if (br.b != 0.0)
        case_error(path, br.line, named + " is a transformer (ratio " + shortest(br.tap) +
                                      ") with line charging: the program's format has no such branch");
      if (!(br.tap > 0)) case_error(path, br.line, named + " has a ratio below 0");
      branches << -i << " " << j << " " << R << " " << X << " " << shortest(br.tap) << "\n";
    }
    ++nbranch;
  }
  net << nbranch << "\n" << branches.str();

  std::ostringstream shunts;
  int nshunt = 0;
  for (const CaseNode* bus : renumbered) {
    const CaseBus& b = *bus->record;
    if (b.Gs == 0.0 && b.Bs == 0.0) continue;
    shunts << bus->number << " " << shortest(admittance_on_base(b.Gs, S)) << " "
           << shortest(admittance_on_base(b.Bs, S)) << "\n";
    ++nshunt;
  }
  net << nshunt << "\n" << shunts.str();

  ConvertedCase out;
  out.windsystem = net.str();
  out.wind_bus = wind->second.number;
  out.buses = static_cast<int>(renumbered.size());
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
