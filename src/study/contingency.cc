/*
 * Turns branch and generator outages into contingencies, listed from the network or read from CSV
 * rows, and builds the plant that remains after one of them. Reading resolves bus numbers and
 * circuits against plant.as_written, so a Contingency carries both an index to compute with
 * (element) and numbers to print. plant_after() takes that index, applies the outage to the
 * network, carries over a starting state, leaves out farms that were cut off and rebuilds the
 * plant at the chosen ratings. The bus numbering can change on the way, so the result keeps maps
 * back to the intact network, which intact_buses() and cut_off_note() use to report in its terms.
 */
#include "study/contingency.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "import/power_case.h"
#include "input/token_reader.h"
#include "model/error.h"
#include "model/units.h"
#include "platform/input_file.h"
#include "platform/number_text.h"
#include "study/csv_lines.h"

namespace windflow {
namespace {

std::string plural(long long count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The kinds and the header are taken in either case, as a spreadsheet writes them.
std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A field that is a whole number within the range of bus numbers, in value.
bool whole_number(const std::string& text, long long& value) {
  double v = 0.0;
  // The range test is written with a negation so that NaN fails it too, and it comes before the
  // cast, which is undefined for a value too large for the integer. 2.5 is refused because floor
  // gives 2; a negative whole number passes, and is left to the callers to turn down.
  if (!parse_decimal(text, v) || !(std::fabs(v) <= kLargestBusNumber) || v != std::floor(v)) return false;
  value = static_cast<long long>(v);
  return true;
}

}  // namespace

std::string contingency_name(const Contingency& c) {
  if (c.kind == OutageKind::kGenerator) return "gen " + std::to_string(c.from) + " (" + std::to_string(c.circuit) + ")";
  return "branch " + std::to_string(c.from) + "-" + std::to_string(c.to) + " (" + std::to_string(c.circuit) + ")";
}

// A branch's circuit: its place among the branches joining the same two
// buses, either way round, from 1.
std::vector<int> branch_circuits(const Network& net) {
  // The key is the ordered pair, so a branch written 25-27 and a later one written 27-25 share a
  // counter and get circuits 1 and 2.
  std::map<std::pair<int, int>, int> seen;
  std::vector<int> circuit;
  for (const Branch& br : net.branches) circuit.push_back(++seen[std::minmax(br.from, br.to)]);
  return circuit;
}

std::vector<Contingency> every_branch(const Plant& plant) {
  const Network& net = plant.as_written;
  const std::vector<int> circuit = branch_circuits(net);
  std::vector<Contingency> list;
  for (std::size_t k = 0; k < net.branches.size(); ++k) {
    const Branch& br = net.branches[k];
    list.push_back({OutageKind::kBranch, static_cast<int>(k), net.buses[br.from].number, net.buses[br.to].number,
                    circuit[k]});
  }
  return list;
}

std::vector<Contingency> read_contingencies(std::istream& in, const std::string& source, const Plant& plant) {
  const Network& net = plant.as_written;
  std::map<long long, int> bus_of;
  for (int k = 0; k < net.bus_count(); ++k) bus_of[net.buses[k].number] = k;
  // The branches joining each pair of buses, in order; the generators of each bus.
  std::map<std::pair<int, int>, std::vector<int>> branches;
  for (std::size_t k = 0; k < net.branches.size(); ++k)
    branches[std::minmax(net.branches[k].from, net.branches[k].to)].push_back(static_cast<int>(k));
  // Indexed by bus position, not bus number; each list keeps the order of plant.generators, which
  // is what a generator's circuit counts.
  std::vector<std::vector<int>> generators(net.bus_count());
  for (std::size_t g = 0; g < plant.generators.size(); ++g) generators[plant.generators[g].bus].push_back(static_cast<int>(g));

  CsvLines lines(in, source);
  std::vector<Contingency> list;
  std::map<std::pair<OutageKind, int>, std::int64_t> listed;  // each element's line
  std::vector<std::string> f;
  bool first = true;
  while (lines.next(f)) {
    // Only the first row can be a header, and its first field alone decides; a later row starting
    // with "kind" is refused as an unknown kind.
    const bool header = first && !f.empty() && lower_ascii(f[0]) == "kind";
    first = false;
    if (header) continue;
    if (f.size() < 3 || f.size() > 4)
      lines.fail(plural(static_cast<long long>(f.size()), "field", "fields") +
                 "; a contingency is kind,from,to,circuit (e.g. branch,25,27,1 or gen,22,,1)");
    Contingency c;
    const std::string kind = lower_ascii(f[0]);
    // A branch needs no assignment, since kBranch is the default of Contingency::kind.
    if (kind == "gen") c.kind = OutageKind::kGenerator;
    else if (kind != "branch") lines.fail("the kind " + shown(f[0]) + " is neither branch nor gen");
    // Gives the bus's position in net.buses for a number in the file. It relies on fail()
    // throwing: past the second check the iterator is dereferenced.
    auto bus = [&](const std::string& text, const char* what) {
      long long number = 0;
      if (!whole_number(text, number)) lines.fail(std::string(what) + " " + shown(text) + " is not a bus number");
      const auto it = bus_of.find(number);
      if (it == bus_of.end()) lines.fail("bus " + std::to_string(number) + " is not a bus of " + plant.network_source);
      return it->second;
    };
    // Stays 1 where the field is absent or empty, since whole_number() is then not called.
    long long circuit = 1;
    if (f.size() == 4 && !f[3].empty() && (!whole_number(f[3], circuit) || circuit < 1))
      lines.fail("the circuit " + shown(f[3]) + " is not a whole number from 1");
    c.circuit = static_cast<int>(circuit);
    const int from = bus(f[1], "from");
    c.from = net.buses[from].number;
    if (c.kind == OutageKind::kBranch) {
      const int to = bus(f[2], "to");
      c.to = net.buses[to].number;
      const auto it = branches.find(std::minmax(from, to));
      if (it == branches.end())
        lines.fail("no branch joins buses " + std::to_string(c.from) + " and " + std::to_string(c.to) + " in " +
                   plant.network_source);
      if (circuit > static_cast<long long>(it->second.size()))
        lines.fail("buses " + std::to_string(c.from) + " and " + std::to_string(c.to) + " are joined by " +
                   plural(static_cast<long long>(it->second.size()), "branch", "branches") + ", not by a circuit " +
                   std::to_string(circuit));
      // Circuits count from 1 and the list from 0: if the pair is joined by branches 4 and 9 of
      // the network, circuit 2 is element 9. The check above keeps the subscript within the list.
      c.element = it->second[circuit - 1];
      // Named as the network writes it, whichever way round the file gives it.
      c.from = net.buses[net.branches[c.element].from].number;
      c.to = net.buses[net.branches[c.element].to].number;
    } else {
      if (!f[2].empty())
        lines.fail("a generator's outage names its bus in from and leaves to empty, got to " + shown(f[2]));
      const std::vector<int>& at = generators[from];
      if (at.empty()) lines.fail("bus " + std::to_string(c.from) + " has no generator in service");
      if (circuit > static_cast<long long>(at.size()))
        lines.fail("bus " + std::to_string(c.from) + " has " +
                   plural(static_cast<long long>(at.size()), "generator", "generators") + " in service, not a generator " +
                   std::to_string(circuit));
      // With two or more generators at the slack bus, stopping one leaves another to hold the
      // balance, so just the single one is refused.
      if (net.buses[from].type == BusType::kSlack && at.size() == 1)
        lines.fail("generator 1 of bus " + std::to_string(c.from) +
                   " is the slack bus's only one, which holds the network's angle and balance: its outage is no "
                   "power flow");
      c.element = at[circuit - 1];
    }
    // Keyed by the element found, not by the text, so branch,25,27,1 and branch,27,25, count as
    // the same outage. emplace() leaves an existing entry as it is, so the message gives the line
    // of the first listing.
    const auto seen = listed.emplace(std::make_pair(c.kind, c.element), lines.line());
    if (!seen.second)
      lines.fail(contingency_name(c) + " is listed already, at line " + std::to_string(seen.first->second));
    list.push_back(c);
  }
  if (list.empty())
    throw Error(ErrorKind::kBadInput, source + ":1: the file lists no contingency (rows of kind,from,to,circuit)");
  return list;
}

std::vector<Contingency> read_contingencies(const std::string& path, const Plant& plant) {
  InputFile file(path);
  require_open(file, path, Language::kEnglish);
  return read_contingencies(file.stream(), path, plant);
}

OutagePlant plant_after(const Plant& plant, const Contingency& c, RatingSet rating, const FlowState* start,
                        bool keep_first) {
  OutageNetwork outage;
  if (c.kind == OutageKind::kBranch) {
    outage = without_branch(plant.as_written, c.element);
  } else {
    // The bus's generation added up again over the generators left, as the
    // case model adds it up.
    const int k = plant.generators[c.element].bus;
    // Starts empty; any_left stays false when the stopped generator was the bus's only one, which
    // tells with_generation() that case from generators left whose sums are 0.
    BusGeneration left;
    for (std::size_t g = 0; g < plant.generators.size(); ++g) {
      const ModelGenerator& gen = plant.generators[g];
      if (gen.bus != k || static_cast<int>(g) == c.element) continue;
      left.Pg += gen.Pg;
      left.Qg += gen.Qg;
      left.Qmin += gen.Qmin;
      left.Qmax += gen.Qmax;
      left.any_left = true;
    }
    outage = with_generation(plant.as_written, k, left);
  }
  // The maps are taken out first, as the steps below look buses up in after.index; outage.net is
  // moved last, once the starting state is written into it.
  OutagePlant after;
  after.index = std::move(outage.index);
  after.branch_of = std::move(outage.branch_of);
  after.dropped = std::move(outage.dropped);
  after.P_lost = outage.P_lost;
  after.Q_lost = outage.Q_lost;
  after.controls_lost = outage.controls_lost;
  // start is numbered as the intact network, so i reads the state and k = index[i] writes the bus.
  // The type tested is the one after the outage; buses other than PQ keep their own voltage, and
  // the slack keeps its angle as the reference.
  if (start) {
    for (std::size_t i = 0; i < after.index.size(); ++i) {
      const int k = after.index[i];
      if (k < 0) continue;
      Bus& bus = outage.net.buses[k];
      if (bus.type == BusType::kPQ) bus.V = start->V[i];
      if (bus.type != BusType::kSlack) bus.theta = start->theta[i];
    }
  }
  std::vector<WindFarm> farms;
  for (std::size_t f = 0; f < plant.farms.size(); ++f) {
    // A farm names its bus by number, so it goes through index_of() to the intact position before
    // the map tells whether it was cut off.
    if (after.index[plant.as_written.index_of(plant.farms[f].bus)] < 0 && !(keep_first && f == 0))
      after.tripped.push_back(static_cast<int>(f));
    else
      farms.push_back(plant.farms[f]);
  }
  after.plant = plant_of(std::move(farms), rated_in(std::move(outage.net), rating));
  after.plant.network_source = plant.network_source;
  after.plant.from_case = plant.from_case;
  // Done after plant_of(), whose result replaces the whole of after.plant. Sources are pushed in
  // the order the farms were kept: with farm 1 of 0, 1, 2 tripped, sources 0 and 2 remain, beside
  // their farms.
  for (std::size_t f = 0; f < plant.farms.size(); ++f)
    if (std::find(after.tripped.begin(), after.tripped.end(), static_cast<int>(f)) == after.tripped.end())
      after.plant.farm_sources.push_back(plant.farm_sources[f]);
  return after;
}

// Inverts after.index and looks each bus up in it. With index {0, -1, 1} the inverse is {0, 2}, so
// bus 1 after the outage is bus 2 of the intact network. The order of buses is kept, and each must
// be a valid position in the network after the outage.
std::vector<int> intact_buses(const OutagePlant& after, const std::vector<int>& buses) {
  std::vector<int> of(after.plant.as_written.bus_count(), -1);
  for (std::size_t i = 0; i < after.index.size(); ++i)
    if (after.index[i] >= 0) of[after.index[i]] = static_cast<int>(i);
  std::vector<int> intact;
  for (int k : buses) intact.push_back(of[k]);
  return intact;
}

std::string cut_off_note(const Plant& intact, const OutagePlant& after) {
  if (after.dropped.empty()) return "";
  std::string buses;
  constexpr std::size_t kNamed = 5;
  // At most five buses are named, by their numbers in the intact network, as they no longer exist
  // in the other; with eight cut off, five are followed by an ellipsis while the count still says
  // 8.
  for (std::size_t k = 0; k < after.dropped.size() && k < kNamed; ++k)
    buses += (k == 0 ? "" : ", ") + std::to_string(intact.as_written.buses[after.dropped[k]].number);
  if (after.dropped.size() > kNamed) buses += ", ...";
  std::string note = plural(static_cast<long long>(after.dropped.size()), "bus", "buses") + " cut off from the slack (" +
                     significant(after.P_lost * kBaseMVA, 6) + " MW of load lost): " + buses;
  if (after.controls_lost > 0)
    note += "; " + plural(after.controls_lost, "remote control", "remote controls") + " cut in two, its buses left PQ";
  return note;
}

}  // namespace windflow
