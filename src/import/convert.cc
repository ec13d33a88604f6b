/*
 * Turns a published case into the text of windsystem.txt and a map from new bus numbers to the
 * case's own. The case is first made into a model, whose buses are then renumbered by type; bus,
 * branch and shunt records are written from it in that order, each group after its count. Branches
 * are written before shunts because a transformer's charging has no place in its own record and is
 * collected as extra shunts on the way. Every line written carries the case line it came from, and
 * what the format cannot hold is either refused at that line or told in a note.
 */
#include "import/convert.h"

#include <cmath>
#include <sstream>
#include <vector>

#include "import/case_model.h"
#include "input/network_file.h"
#include "model/network.h"
#include "model/units.h"

namespace windflow {
namespace {

// One line of the network file and the case line it comes from.
class NetworkText {
 public:
  template <typename... Parts>
  void line(long long source, const Parts&... parts) {
    // Joins the parts with single blanks. The text and the source list grow together here and
    // nowhere else, which keeps element k of the list matched to line k + 1 of the text.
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

// A value the conversion computes: finite, or the record is refused.
double written(double value, const std::string& path, long long line, const std::string& what) {
  if (!std::isfinite(value))
    case_error(path, line, what + " leaves the range of numbers on the 100 MVA base");
  return value;
}

// What windflow's format leaves out at the wind bus: its load and generation
// as the case gives them ("load (10.6 MW, 1.9 Mvar)"), or nothing.
std::string wind_bus_injection(const ModelBus& bus) {
  auto powers = [](const char* what, double P, double Q) {
    return P == 0.0 && Q == 0.0 ? std::string() : std::string(what) + " (" + shortest(P) + " MW, " + shortest(Q) + " Mvar)";
  };
  const std::string load = powers("load", bus.Pd, bus.Qd);
  const std::string generation = powers("generation", bus.Pg, bus.Qg);
  return load.empty() ? generation : generation.empty() ? load : load + " and " + generation;
}

// A shunt ready to be written: the bus by its new number, the case line behind it, and the
// transformer it stems from, empty for a shunt of the bus itself.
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
  // Has to come before the renumbering: taking away a remote control can turn the held bus into a
  // PQ bus, and the type decides the number.
  const CaseModel m = with_own_voltages_held(c, case_model(c));
  const Network& net = m.net;
  const int n = net.bus_count();

  // PQ, then PV, then the slack bus, each group in the file's order.
  std::vector<int> renumbered;       // the model's buses by their new numbers, from 1
  std::vector<int> number_of(n, 0);  // the new number of each of the model's buses
  // For buses of type PV, slack and PQ in the case's order, renumbered becomes 2, 0, 1 and
  // number_of becomes 2, 3, 1.
  for (BusType type : {BusType::kPQ, BusType::kPV, BusType::kSlack})
    for (int k = 0; k < n; ++k)
      if (net.buses[k].type == type) {
        renumbered.push_back(k);
        number_of[k] = static_cast<int>(renumbered.size());
      }

  int wind = 0;
  while (wind < n && m.buses[wind].number != wind_bus) ++wind;
  // The search ran through without a match. Isolated buses are not in the model, so their numbers
  // are looked up apart to give the clearer message.
  if (wind == n)
    case_error(path, 1,
               "--wind-bus " + std::to_string(wind_bus) +
                   (m.isolated.count(wind_bus) ? " is an isolated bus" : " is not a bus of the case"));
  if (net.buses[wind].type != BusType::kPQ)
    case_error(path, m.buses[wind].line,
               "--wind-bus " + std::to_string(wind_bus) + " is a " + type_name(net.buses[wind].type) +
                   " bus; the farm can only feed a PQ bus");

  NetworkText text;
  text.line(1, n);
  for (int k : renumbered) {
    const Bus& bus = net.buses[k];
    const ModelBus& b = m.buses[k];
    // The powers come from the case's figures in MW and Mvar, the angle and voltage from the
    // network.
    text.line(b.line, number_of[k], type_code(bus.type), shortest(b.Pd), shortest(b.Qd), shortest(b.Pg), shortest(b.Qg),
              shortest(bus.theta), shortest(bus.V));
  }

  // Names the first branch beyond the limit, the one at index kMaxRecords.
  if (m.branches.size() > static_cast<std::size_t>(kMaxRecords))
    case_error(path, m.branches[kMaxRecords].line,
               "the case has " + std::to_string(m.branches.size()) + " branches in service; the program takes at most " +
                   std::to_string(kMaxRecords));
  std::vector<ShuntRecord> charging;  // of transformers, beside the bus shunts
  text.line(1, m.branches.size());
  for (std::size_t k = 0; k < m.branches.size(); ++k) {
    const Branch& branch = net.branches[k];
    const ModelBranch& br = m.branches[k];
    const std::string named = "the branch " + std::to_string(br.from) + "-" + std::to_string(br.to);
    if (br.shift_deg != 0.0)
      case_error(path, br.line, named + " shifts the phase by " + shortest(br.shift_deg) +
                                    " degrees: the program's format has no phase shift");
    const int i = number_of[branch.from];
    const int j = number_of[branch.to];
    // A ratio of 1 is a line, charging and all.
    if (branch.kind == BranchKind::kLine) {
      text.line(br.line, i, j, shortest(br.r), shortest(br.x), shortest(br.b));
      continue;
    }
    const double t = branch.K;
    // The minus sign marks the ratio end; it cannot get lost, as new numbers start at 1.
    text.line(br.line, -i, j, shortest(br.r), shortest(br.x), shortest(t));
    // Yff = (ys + jb/2)/t², Ytt = ys + jb/2: the transformer's ys/t² and ys,
    // and shunts jb/(2t²) at the ratio end and jb/2 at the other.
    if (br.b != 0.0) {
      const std::string what = named + "'s charging";
      // With b = 0.1 and t = 0.5 the ratio end gets 0.1 / 0.5 = 0.2 and the other end 0.05. Only
      // the first is checked for range, since a small ratio can blow it up while halving a finite
      // b cannot.
      charging.push_back({i, 0.0, written(br.b / (2 * t * t), path, br.line, what), br.line, what});
      charging.push_back({j, 0.0, br.b / 2, br.line, what});
    }
  }

  std::vector<ShuntRecord> shunts;
  for (int k : renumbered)
    if (m.shunt_of[k] >= 0) {
      const Shunt& sh = net.shunts[m.shunt_of[k]];
      shunts.push_back({number_of[k], sh.G, sh.B, m.buses[k].line, ""});
    }
  // Appended without merging, so a bus can stand in the list several times. The limit is tested
  // after this because it applies to both kinds together.
  shunts.insert(shunts.end(), charging.begin(), charging.end());
  if (shunts.size() > static_cast<std::size_t>(kMaxRecords))
    case_error(path, shunts[kMaxRecords].line,
               "the case gives " + std::to_string(shunts.size()) + " shunts; the program takes at most " +
                   std::to_string(kMaxRecords));
  text.line(1, shunts.size());
  for (const ShuntRecord& sh : shunts) text.line(sh.line, sh.bus, shortest(sh.G), shortest(sh.B));

  ConvertedCase out;
  out.windsystem = text.text();
  out.source_lines = text.lines();
  out.wind_bus = number_of[wind];
  out.buses = n;
  out.notes = m.notes;
  for (const ShuntRecord& sh : charging)
    if (sh.bus == out.wind_bus) {
      out.notes.push_back("the wind bus's shunts include the charging of a transformer (" + sh.what +
                          "); windflow's factor on the wind bus's shunts scales it too");
      // One note is enough, however many transformers end at the wind bus.
      break;
    }
  if (const std::string left_out = wind_bus_injection(m.buses[wind]); !left_out.empty())
    out.notes.push_back("windsystem.txt does not take the wind bus's " + left_out +
                        ": in the 20-bus format the farm's bus injects the machines' powers alone; --case keeps it");
  if (out.buses > kMaxBuses)
    out.notes.push_back("windflow takes at most " + std::to_string(kMaxBuses) + " buses (this network has " +
                        std::to_string(out.buses) +
                        "); the other programs (windflow-flow, windflow-sweep, windflow-limit) take any size");
  std::ostringstream map;
  map << "bus,original_bus,type" << (c.has_names ? ",name" : "") << "\n";
  for (int k : renumbered) {
    map << number_of[k] << "," << m.buses[k].number << "," << type_name(net.buses[k].type);
    // Names are free text and may hold commas or quotes, so they go through the CSV quoting; the
    // other columns cannot.
    if (c.has_names) map << "," << csv_field(net.names[k]);
    map << "\n";
  }
  out.busmap = map.str();
  return out;
}

}  // namespace windflow
