/*
 * Builds the power-flow network from a parsed case: buses first, then generators, voltage control
 * and branches, and a check of the whole at the end. Powers, impedances and shunts come out per
 * unit on 100 MVA and angles in radians, while the case's bus numbers become indices into
 * net.buses. The per-bus tables run parallel by that index, so a later step can reach a bus's
 * generator, shunt or case line directly. Bad data ends the build with an error at its case line;
 * what is merely left out becomes a note. A second entry point rewrites a finished model for a
 * format without remote voltage control.
 */
#include "import/case_model.h"

#include <cmath>
#include <map>
#include <unordered_map>

#include "input/network_file.h"
#include "model/network_check.h"
#include "model/units.h"
#include "platform/number_text.h"

namespace windflow {
namespace {

// Impedances on the case's base S become per unit on kBaseMVA: z 100/S,
// admittances y S/100.
double impedance_on_base(double z, double S) { return S == kBaseMVA ? z : z * kBaseMVA / S; }
// Admittances scale inversely to impedances: with S = 50, z = 0.1 becomes 0.2 and y = 4 becomes 2.
// Equal bases return the value as it is, so no rounding enters.
double admittance_on_base(double y, double S) { return S == kBaseMVA ? y : y * S / kBaseMVA; }

std::string bus_named(long long number) { return "bus " + std::to_string(number); }

// Good for one build() only, which moves the model out. It keeps a reference to the case and
// pointers to its generators, so the case must stay alive and unchanged meanwhile.
class ModelBuilder {
 public:
  explicit ModelBuilder(const PowerCase& c) : c_(c), S_(c.baseMVA) { m_.notes = c.notes; }

  // The order is fixed: add_buses() fills the index the others look numbers up in,
  // add_generators() sizes its tables by the finished bus count, and hold_voltages() reads the
  // generators found there.
  CaseModel build() {
    add_buses();
    add_generators();
    hold_voltages();
    add_branches();
    // Case lines are gathered in the order of the network's own buses and branches, so position k
    // in either list speaks of the same element; what was left out is in neither.
    RecordLines lines;
    for (const ModelBus& bus : m_.buses) lines.buses.push_back(bus.line);
    for (const ModelBranch& br : m_.branches) lines.branches.push_back(br.line);
    check_network(m_.net, lines, c_.path);
    return std::move(m_);
  }

 private:
  [[noreturn]] void fail(long long line, const std::string& message) const { case_error(c_.path, line, message); }

  // A value of the model, finite or refused at its line: `named()` + `what`
  // names it ("bus 5" "'s load P"), the text made only for the message.
  template <typename Named>
  void finite(double value, long long line, const Named& named, const char* what) const {
    // Finite input can still overflow when scaled or added up: r = 1e307 on a base of 1 MVA
    // becomes infinite on 100 MVA.
    if (!std::isfinite(value)) fail(line, named() + what + " leaves the range of numbers on the 100 MVA base");
  }

  // The network's bus of a case's bus number: kIsolated, or kMissing where the case has none.
  static constexpr int kIsolated = -1;
  // Both markers are negative, so a test for k < 0 catches either, and an index of 0 or more is a
  // real bus.
  static constexpr int kMissing = -2;
  int index_of(long long number) const {
    const auto it = index_.find(number);
    return it == index_.end() ? kMissing : it->second;
  }
  // For callers that cannot go on without the bus: an isolated or unknown number fails here, so
  // the result can index net.buses unchecked.
  int bus_of(long long number, long long line, const char* what) const {
    const int k = index_of(number);
    if (k < 0)
      fail(line, std::string(what) + " is at " + bus_named(number) +
                     (k == kIsolated ? ", which is isolated" : ", which the case does not have"));
    return k;
  }

  void add_buses() {
    index_.reserve(c_.buses.size());
    m_.net.buses.reserve(c_.buses.size());
    m_.buses.reserve(c_.buses.size());
    for (const CaseBus& b : c_.buses) {
      // The index is the count before the bus is added, so isolated buses leave no gap: case buses
      // 10, 20 (isolated) and 30 get 0, -1 and 1. Isolated numbers are entered too, which lets a
      // repeat of one be refused and a reference to one be told from an unknown bus.
      const int k = b.type == kCaseIsolated ? kIsolated : m_.net.bus_count();
      if (!index_.emplace(b.number, k).second) fail(b.line, bus_named(b.number) + " is given a second time");
      if (k == kIsolated) {
        m_.isolated.insert(b.number);
        continue;
      }
      Bus bus;
      bus.number = static_cast<int>(b.number);
      bus.type = b.type == kCaseReference ? BusType::kSlack : b.type == kCasePV ? BusType::kPV : BusType::kPQ;
      bus.Pl = b.Pd / kBaseMVA;
      bus.Ql = b.Qd / kBaseMVA;
      bus.V = b.Vm;
      bus.theta = b.Va_deg * kPi / 180;
      // The limits start at 0 because add_generators() adds each generator's own onto them;
      // hold_voltages() replaces them where there is no generator.
      bus.Qmin = 0.0;
      bus.Qmax = 0.0;
      m_.net.buses.push_back(bus);
      if (c_.has_names) m_.net.names.push_back(b.name);
      // The two line numbers start out equal; V_line moves to a generator's line once that
      // generator sets the bus voltage, so an error about the voltage points to where it came
      // from.
      m_.buses.push_back({b.number, b.Pd, b.Qd, 0.0, 0.0, b.line, b.line});
      // One entry per network bus, -1 meaning no shunt, so that hold_voltages() can find a bus's
      // shunt without a search.
      m_.shunt_of.push_back(-1);
      if (b.Gs != 0.0 || b.Bs != 0.0) {
        m_.shunt_of.back() = static_cast<int>(m_.net.shunts.size());
        m_.net.shunts.push_back({k, admittance_on_base(b.Gs, S_), admittance_on_base(b.Bs, S_)});
      }
    }
  }

  // The generators in service: their powers and limits add up, the first
  // one's set point holds the voltage of a PV or reference bus.
  void add_generators() {
    setter_.assign(m_.net.bus_count(), nullptr);
    shares_.assign(m_.net.bus_count(), 0.0);
    int dropped = 0;
    const CaseGenerator* first_dropped = nullptr;
    for (const CaseGenerator& g : c_.generators) {
      // Tested before the bus is looked up, so a generator out of service may name a bus the case
      // does not have.
      if (!g.in_service) continue;
      // As MATPOWER takes a case: a generator at an isolated bus is out of service.
      if (index_of(g.bus) == kIsolated) {
        if (dropped++ == 0) first_dropped = &g;
        continue;
      }
      const int k = bus_of(g.bus, g.line, "the generator");
      Bus& bus = m_.net.buses[k];
      // The first generator in service at the bus is the reference the later ones are compared
      // with. At a PQ bus differing set points pass, since none of them is used to hold the
      // voltage there.
      if (setter_[k] && bus.type != BusType::kPQ && g.Vg != setter_[k]->Vg)
        fail(g.line, "the generators at " + bus_named(g.bus) + " hold different voltages: " + shortest(setter_[k]->Vg) +
                         " (line " + std::to_string(setter_[k]->line) + ") and " + shortest(g.Vg));
      if (!setter_[k]) setter_[k] = &g;
      if (bus.type == BusType::kPV && g.regulated_bus != setter_[k]->regulated_bus)
        fail(g.line, "the generators at " + bus_named(g.bus) + " hold different buses: " +
                         held_by(*setter_[k]) + " (line " + std::to_string(setter_[k]->line) + ") and " + held_by(g));
      shares_[k] += g.share_percent;
      // Each generator is kept on its own while the bus carries the sums, per unit in the network
      // and in the case's units in the record: 50 and 30 MW at one bus give 0.8 and 80.
      const ModelGenerator added{k, g.Pg / kBaseMVA, g.Qg / kBaseMVA, g.Qmin / kBaseMVA, g.Qmax / kBaseMVA, g.line};
      m_.generators.push_back(added);
      bus.Pg += added.Pg;
      bus.Qg += added.Qg;
      bus.Qmin += added.Qmin;
      bus.Qmax += added.Qmax;
      m_.buses[k].Pg += g.Pg;
      m_.buses[k].Qg += g.Qg;
    }
    if (dropped == 0) return;
    const std::string where = "line " + std::to_string(first_dropped->line) + ", at " + bus_named(first_dropped->bus);
    m_.notes.push_back(dropped == 1 ? "the generator at " + where +
                                          ", stands at an isolated bus and is left out, as MATPOWER leaves it out"
                                    : std::to_string(dropped) + " generators stand at isolated buses and are left out, "
                                          "as MATPOWER leaves them out (the first at " + where + ")");
  }

  // Settles bus types and set points before checking values. Buses holding their own voltage come
  // first, then the remote groups, which may turn a PQ bus into a PV one; the checks run last so
  // that they see the final types and voltages.
  void hold_voltages() {
    int slack_count = 0;
    for (int k = 0; k < m_.net.bus_count(); ++k) {
      Bus& bus = m_.net.buses[k];
      ModelBus& record = m_.buses[k];
      if (!setter_[k]) {
        // Nothing holds its voltage: a PV bus becomes PQ.
        if (bus.type == BusType::kPV) bus.type = BusType::kPQ;
        // Without a generator the zero sums from add_buses() would stand as real limits, so the
        // range is opened instead. A reference bus without a generator comes here too and keeps
        // its type and the case's voltage.
        bus.Qmin = -HUGE_VAL;
        bus.Qmax = HUGE_VAL;
      } else if (bus.type != BusType::kPQ && !holds_another(k)) {
        bus.V = setter_[k]->Vg;
        record.V_line = setter_[k]->line;
      }
      if (bus.type == BusType::kSlack) ++slack_count;
    }
    if (slack_count != 1)
      fail(1, "the case has " + std::to_string(slack_count) + " reference (slack) buses; a power flow takes one");
    hold_remote_voltages();
    for (int k = 0; k < m_.net.bus_count(); ++k) {
      Bus& bus = m_.net.buses[k];
      const ModelBus& record = m_.buses[k];
      auto named = [&] { return bus_named(record.number); };
      // Written as a negated comparison so that a voltage that is not a number fails as well. A
      // bus that holds another's voltage is exempt, its own being only a starting value.
      if (bus.type != BusType::kPQ && !holds_another(k) && !(bus.V >= kFlatStartBelow))
        fail(record.V_line, named() + " holds its voltage at " + shortest(bus.V) + " p.u.; a set point must be above 0");
      // A magnitude near 0 is a flat start, as windsystem.txt takes it.
      if (bus.V < 0 && std::fabs(bus.V) >= kFlatStartBelow)
        fail(record.line, named() + " starts from a negative voltage magnitude, Vm = " + shortest(bus.V));
      // Fixed set points this small were refused above, so only a free starting voltage is
      // replaced: a Vm of 0 becomes kFlatStartVoltage.
      if (std::fabs(bus.V) < kFlatStartBelow) bus.V = kFlatStartVoltage;
      // Powers are tested in the case's units: dividing by 100 cannot make a finite value
      // infinite, but adding up several generators can.
      finite(record.Pd, record.line, named, "'s load P");
      finite(record.Qd, record.line, named, "'s load Q");
      finite(record.Pg, record.V_line, named, "'s generation P");
      finite(record.Qg, record.V_line, named, "'s generation Q");
      finite(bus.theta, record.line, named, "'s angle");
      finite(bus.V, record.V_line, named, "'s voltage");
      if (m_.shunt_of[k] >= 0) {
        const Shunt& sh = m_.net.shunts[m_.shunt_of[k]];
        finite(sh.G, record.line, named, "'s shunt");
        finite(sh.B, record.line, named, "'s shunt");
      }
    }
  }

  std::string held_by(const CaseGenerator& g) const {
    return g.regulated_bus == 0 || g.regulated_bus == g.bus ? "its own" : bus_named(g.regulated_bus);
  }

  // A PV bus whose generators hold another bus's voltage.
  bool holds_another(int k) const {
    // A regulated bus of 0 or the bus's own number means its own voltage. The answer depends on
    // the current bus type, so it can change when a bus is retyped.
    const CaseGenerator* g = setter_[k];
    return g && m_.net.buses[k].type == BusType::kPV && g->regulated_bus != 0 && g->regulated_bus != g->bus;
  }

  // The generators that hold another bus's voltage, grouped by that bus
  // with its own generators: the bus, typed PV, is held at their set point,
  // each source bus giving the share of their RMPCT; a source bus's own
  // voltage is free and starts from the case's.
  void hold_remote_voltages() {
    // Sources are collected for all groups before any held bus is retyped, because holds_another()
    // reads the type. The ordered map makes the controls and notes come out in bus order.
    std::map<int, std::vector<int>> sources;  // by the held bus, in bus order
    for (int k = 0; k < m_.net.bus_count(); ++k) {
      if (!holds_another(k)) continue;
      const CaseGenerator& g = *setter_[k];
      const int h = bus_of(g.regulated_bus, g.line, "the bus the generator holds");
      if (m_.net.buses[h].type == BusType::kSlack)
        fail(g.line, "the generator holds the reference bus " + bus_named(g.regulated_bus) + ", whose voltage its own generators hold");
      sources[h].push_back(k);
    }
    for (auto& [h, list] : sources) {
      Bus& held = m_.net.buses[h];
      // Taken before the held bus's own generators are put at the front of the list, so the set
      // point and the line in messages are a remote generator's. It refers to the case's record,
      // not into the list, and so outlives the insertion.
      const CaseGenerator& first = *setter_[list.front()];
      if (holds_another(h))
        fail(first.line, bus_named(m_.buses[h].number) + ", whose voltage the generator holds, holds another bus's itself");
      // A PV bus's own generators join the group.
      if (held.type == BusType::kPV) list.insert(list.begin(), h);
      RemoteControl control;
      control.bus = h;
      double total = 0.0;
      for (int k : list) {
        const CaseGenerator& g = *setter_[k];
        if (g.Vg != first.Vg)
          fail(g.line, "the generators holding " + bus_named(m_.buses[h].number) + " hold different voltages: " +
                           shortest(first.Vg) + " (line " + std::to_string(first.line) + ") and " + shortest(g.Vg));
        if (!(shares_[k] >= 0)) fail(g.line, "the generator's share RMPCT must not be below 0, not " + shortest(shares_[k]));
        control.sources.push_back(k);
        control.shares.push_back(shares_[k]);
        total += shares_[k];
      }
      // Single shares of 0 are allowed, but a total of 0 would make the division below
      // meaningless.
      if (!(total > 0))
        fail(first.line, "the generators holding " + bus_named(m_.buses[h].number) + " give it no share of their reactive power (RMPCT 0)");
      std::string named;
      for (std::size_t s = 0; s < list.size(); ++s) {
        // Shares become fractions that add up to 1 apart from rounding: RMPCT sums of 60 and 20
        // give 0.75 and 0.25, told as 75 % and 25 %.
        control.shares[s] /= total;
        named += std::string(s == 0 ? "" : s + 1 == list.size() ? " and " : ", ") + bus_named(m_.buses[list[s]].number) +
                 " (" + shortest(100 * control.shares[s]) + " %)";
      }
      if (held.type == BusType::kPQ) {  // no limits of its own generators hold it
        held.Qmin = -HUGE_VAL;
        held.Qmax = HUGE_VAL;
      }
      // Retyped only now, since the steps above tell by the old type whether the bus's own
      // generators join the group and whether its limits are opened.
      held.type = BusType::kPV;
      held.V = first.Vg;
      m_.buses[h].V_line = first.line;
      m_.net.remote_controls.push_back(control);
      m_.notes.push_back(bus_named(m_.buses[h].number) + "'s voltage is held at " + shortest(first.Vg) +
                         " p.u. by the generators at " + named + ", their reactive power shared as their RMPCT shares it");
    }
  }

  void add_branches() {
    m_.net.branches.reserve(c_.branches.size());
    m_.branches.reserve(c_.branches.size());
    int dropped = 0;
    std::string first_dropped;
    for (const CaseBranch& br : c_.branches) {
      if (!br.in_service) continue;
      auto named = [&] { return "the branch " + std::to_string(br.from) + "-" + std::to_string(br.to); };
      const int from = index_of(br.from);
      const int to = index_of(br.to);
      // An unknown end is refused before isolated ends are considered, so a branch from an
      // isolated bus to a missing one is an error and is not quietly left out.
      if (from == kMissing || to == kMissing)
        fail(br.line, named() + " ends at " + bus_named(from == kMissing ? br.from : br.to) + ", which the case does not have");
      // As MATPOWER takes a case: a branch to an isolated bus is out of service.
      if (from < 0 || to < 0) {
        if (dropped++ == 0) first_dropped = std::to_string(br.from) + "-" + std::to_string(br.to) + " at line " + std::to_string(br.line);
        continue;
      }
      if (br.from == br.to) fail(br.line, named() + " runs from a bus to itself");
      if (br.r == 0.0 && br.x == 0.0) fail(br.line, named() + " has no impedance (r = x = 0)");
      const double r = impedance_on_base(br.r, S_);
      const double x = impedance_on_base(br.x, S_);
      finite(r, br.line, named, "'s r");
      finite(x, br.line, named, "'s x");
      // This is the squared magnitude, as 1 / (r + jx) = (r - jx) / (r² + x²): r = 0.03 and x =
      // 0.04 give z = 0.0025, g = 12 and b = -16.
      const double z = r * r + x * x;
      Branch branch;
      branch.from = from;
      branch.to = to;
      branch.g = r / z;
      branch.b = -x / z;
      // Needed although r = x = 0 was refused: the squares of tiny values can underflow to 0, as
      // with x = 1e-200, and the divisions then give an infinity or no number.
      if (!std::isfinite(branch.g) || !std::isfinite(branch.b))
        fail(br.line, named() + "'s impedance, r = " + shortest(r) + " and x = " + shortest(x) + " p.u. on the 100 MVA base" +
                          (S_ == kBaseMVA ? "" : " (the case's base is " + shortest(S_) + " MVA)") +
                          ", is too small: its admittance leaves the range of numbers");
      const double b = admittance_on_base(br.b, S_);
      finite(b, br.line, named, "'s charging");
      if (!std::isfinite(br.tap)) fail(br.line, named() + "'s ratio is not a finite number");
      branch.half_charging = b / 2;
      // A ratio of 0 stands for no ratio given and counts as 1. So 0 or 1 without a shift is a
      // line, while 0.98, or 1 with a shift of 30 degrees, is a transformer.
      const bool transformer = (br.tap != 0.0 && br.tap != 1.0) || br.shift_deg != 0.0;
      branch.kind = transformer ? BranchKind::kTransformer : BranchKind::kLine;
      branch.K = br.tap == 0.0 ? 1.0 : br.tap;
      branch.shift = br.shift_deg * kPi / 180;
      // The ratio belongs to the from end, so swapping the two ends of a branch would change the
      // network.
      branch.ratio_at_from = true;
      branch.rating = br.rate_MVA / kBaseMVA;
      branch.rating_A = branch.rating;
      branch.rating_B = br.rate_B_MVA / kBaseMVA;
      branch.rating_C = br.rate_C_MVA / kBaseMVA;
      m_.net.branches.push_back(branch);
      // The record keeps r, x and charging on the 100 MVA base but the shift in degrees, unlike
      // the network's branch, which has it in radians.
      m_.branches.push_back({br.from, br.to, r, x, b, br.shift_deg, br.line});
    }
    if (dropped == 1)
      m_.notes.push_back("the branch " + first_dropped + " ends at an isolated bus and is left out, as MATPOWER leaves it out");
    else if (dropped > 1)
      m_.notes.push_back(std::to_string(dropped) + " branches end at isolated buses and are left out, as MATPOWER leaves them out (the first: " +
                         first_dropped + ")");
  }

  const PowerCase& c_;
  const double S_;
  CaseModel m_;
  std::unordered_map<long long, int> index_;  // the case's number -> the network's bus, or kIsolated
  // By network bus, the first generator in service there, or null where there is none; it points
  // into the case's own list.
  std::vector<const CaseGenerator*> setter_;
  std::vector<double> shares_;  // each bus's generators' RMPCT added up
};

}  // namespace

CaseModel case_model(const PowerCase& c) { return ModelBuilder(c).build(); }

// Works on its own copy of the model, which must have been built from this same case. The source
// buses are already PV at the file's voltages, since hold_voltages() gives them no set point, so
// dropping the controls leaves them holding those.
CaseModel with_own_voltages_held(const PowerCase& c, CaseModel m) {
  for (const RemoteControl& control : m.net.remote_controls) {
    Bus& held = m.net.buses[control.bus];
    const long long number = m.buses[control.bus].number;
    double file_V = held.V;
    // The model's voltage here was overwritten with the remote set point, so the file's own value
    // has to be looked up again in the case by bus number.
    for (const CaseBus& b : c.buses)
      if (b.number == number) file_V = b.Vm;
    std::string sources;
    bool own = false;
    for (std::size_t s = 0; s < control.sources.size(); ++s) {
      const int k = control.sources[s];
      // The held bus appears among the sources when its own generators belong to the group; it
      // then stays PV at the set point and is not listed as a remote source.
      if (k == control.bus) {
        own = true;
        continue;
      }
      sources += std::string(sources.empty() ? "" : ", ") + bus_named(m.buses[k].number) + " at " +
                 shortest(m.net.buses[k].V) + " p.u.";
    }
    // Held at their own voltages of the file, the generators give the held
    // bus its set point only where the file is at its operating point.
    constexpr double kAtItsSetPoint = 1e-3;
    // With a set point of 1.02, a file voltage of 1.0205 passes and 1.025 is refused. The negated
    // form also refuses a voltage that is not a number.
    if (!(std::fabs(file_V - held.V) <= kAtItsSetPoint))
      case_error(c.path, m.buses[control.bus].line,
                 bus_named(number) + " is at " + shortest(file_V) + " p.u. in the file, not at the " + shortest(held.V) +
                     " p.u. its remote generators hold: the file is not at the operating point from which the 20-bus "
                     "format can hold their own voltages instead; the programs with --case hold the bus itself");
    if (!own) held.type = BusType::kPQ;
    m.notes.push_back("the 20-bus format holds a generator's own bus, not " + bus_named(number) +
                      " as its remote generators do: they hold their own voltages of the file (" + sources +
                      "), which give it its " + shortest(held.V) + " p.u. at the file's operating point; with the farm its "
                      "voltage is no longer held (the programs with --case hold it)");
  }
  // Cleared after the loop, which still reads the list; from here on no bus is held from
  // elsewhere.
  m.net.remote_controls.clear();
  return m;
}

// Keeps the network alone: the notes on what was left out or held remotely are dropped, so a
// caller that wants to tell them needs case_model().
Network network_of_case(const PowerCase& c) { return case_model(c).net; }

}  // namespace windflow
