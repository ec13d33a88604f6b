/*
 * Finds how many turbines each bus can host when any one listed outage may occur, and writes the
 * result as tables and text. The intact network is solved first, and its N_host for a bus is both
 * the starting answer and the bound for each outage. One job per outage builds the plant after it,
 * traces the remaining buses up to their bounds and lowers a bus's answer where the outage hosts
 * fewer. Once the jobs have ended, their counts and the first bus's rows are merged in the order
 * of the contingency list. The writers pair rows with contingencies by position alone, so they
 * need the same list the study was run with.
 */
#include "study/hosting_n1.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <utility>

#include "model/units.h"
#include "network/admittance.h"
#include "platform/number_text.h"
#include "solver/exact_newton.h"
#include "study/jobs.h"
#include "study/reactive_limits.h"
#include "study/network_limits.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {

// The intact network solved alone, where it can be: where every network
// after an outage starts from.
bool intact_state(const Plant& plant, const LinearSolverFactory& solvers, FlowState& x) {
  // Solves plant.as_written from the equations' own start state and leaves the solution in x. On
  // false, x is no solution, and host_farm_n1 then hands plant_after a null start instead.
  const Admittance Y = build_admittance(plant.as_written);
  FlowEquations eq(plant.as_written, Y, {});
  ExactNewton newton(eq, solvers);
  x = eq.start_state();
  return newton.solve(x, 0.0).converged;
}

// What one contingency gives at the first bus, and how many buses it binds
// and it leaves (screened).
struct OutageResult {
  OutageAtBus first;
  // Counts over all the buses of the study, not the first alone. A bus the outage cuts off, or one
  // whose trace fails, enters neither count.
  long long binding = 0;
  long long screened = 0;
  std::set<int> beyond_q_limits;  // the intact network's buses
};

// A farm of N turbines at the strongest wind, in MW.
double farm_MW(int N) { return N * turbine_power(strongest_wind().speed) * kBaseMVA; }

// A negative k means that no outage lowered the bus: the intact network binds.
std::string named(const std::vector<Contingency>& contingencies, int k) {
  return k < 0 ? std::string("none") : contingency_name(contingencies[k]);
}

// The limit that binds a row, as the files name it.
std::string limit_of(const HostingBus& row) { return host_limit_word(row); }

// The binding element's value at N_host + 1 turbines in the files' units.
Cell element_value(const HostingBus& row) {
  // The cell stays blank where the stability limit binds, as there is then no element to give a
  // value for.
  return row.binds_element ? Cell::number(value_in_file_units(row.binding.kind, row.binding.value)) : Cell();
}

// The order of the tests matters: a network with no operating point even without the farm is
// reported as that, not as a trace that failed. kRadial never comes from here, since a bus that is
// cut off is not traced and has no row.
OutageHost status_of(const HostingBus& row) {
  if (!row.base_solved) return OutageHost::kBaseInfeasible;
  if (!row.solved) return OutageHost::kNotFollowed;
  return row.screened ? OutageHost::kScreened : OutageHost::kBinds;
}

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a new status
// left without a name.
const char* outage_host_name(OutageHost status) {
  switch (status) {
    case OutageHost::kBinds: return "binds";
    case OutageHost::kRadial: return "radial";
    case OutageHost::kBaseInfeasible: return "base_infeasible";
    case OutageHost::kNotFollowed: return "not_followed";
    case OutageHost::kScreened: break;
  }
  return "screened";
}

// Kept apart from the outages so that one intact result can serve several contingency lists. The
// rows are later matched to buses by position, so the same buses in the same order must go with
// it.
N1Intact host_farm_intact(const Plant& plant, const std::vector<int>& buses, const N1Options& options) {
  N1Intact intact;
  intact.rows = host_farm(plant, buses, options.hosting);
  intact.warm = intact_state(plant, options.hosting.solving.solvers, intact.start);
  return intact;
}

N1Study host_farm_n1(const Plant& plant, const std::vector<int>& buses, const std::vector<Contingency>& contingencies,
                     const N1Options& options, const std::function<void(long long, long long)>& progress) {
  return host_farm_n1(plant, host_farm_intact(plant, buses, options), buses, contingencies, options, progress);
}

N1Study host_farm_n1(const Plant& plant, const N1Intact& intact, const std::vector<int>& buses,
                     const std::vector<Contingency>& contingencies, const N1Options& options,
                     const std::function<void(long long, long long)>& progress) {
  N1Study study;
  study.intact = intact.rows;
  // Each bus starts from its intact result, so a bus that no outage lowers, or a study with an
  // empty contingency list, reports the intact figures.
  for (const HostingBus& row : study.intact) {
    N1Bus bus;
    bus.N_host = row.N_host;
    bus.binding = row;
    bus.element = host_element_name(plant.net, row);
    study.buses.push_back(std::move(bus));
  }
  const FlowState& start = intact.start;
  const bool warm = intact.warm;

  // After an outage the voltage band is that of options.limits, while the intact rows were found
  // with options.hosting's own; the rating set goes in through plant_after. The curve of the
  // file's farm is left out, as only the farm's size is compared.
  HostingOptions after_outage = options.hosting;
  after_outage.band = options.limits.band;
  after_outage.file_farm_curve = false;
  std::vector<OutageResult> results(contingencies.size());
  // Widened before multiplying: 70,000 buses by 70,000 outages is 4.9 billion pairs, more than a
  // 32-bit int holds.
  const long long total = static_cast<long long>(buses.size()) * static_cast<long long>(contingencies.size());
  std::atomic<long long> done{0};
  std::mutex telling;
  // Each bus's smallest so far, kept as the jobs end whatever their order:
  // the smaller N_host, or at the same the contingency first in the list.
  std::mutex lowering;
  // A tie with the intact network leaves the intact one binding. From an intact 40, if outage 7
  // gives 31 first and outage 3 gives 31 later, 3 replaces 7; had 3 ended first, 7 would change
  // nothing. The result is thus the same for any number of jobs.
  auto lower = [&](std::size_t j, int k, const OutageAtBus& at) {
    std::lock_guard<std::mutex> lock(lowering);
    N1Bus& bus = study.buses[j];
    if (at.row.N_host > bus.N_host || (at.row.N_host == bus.N_host && (bus.contingency < 0 || bus.contingency < k)))
      return;
    bus.N_host = at.row.N_host;
    bus.contingency = k;
    bus.binding = at.row;
    bus.element = at.element;
  };
  run_jobs(contingencies.size(), std::max(1, options.hosting.solving.jobs), [&](std::size_t k, int) {
    // Solvers of this outage's own: no factorisation of another reaches it.
    const LinearSolverFactory solvers = options.hosting.solving.for_one_job();
    const OutagePlant after = plant_after(plant, contingencies[k], options.limits.rating, warm ? &start : nullptr, true);
    const std::string note = cut_off_note(plant, after);
    // Each job writes only its own slot, so results needs no lock; only study.buses is shared for
    // writing, through lower.
    OutageResult& result = results[k];
    // Three lists in step: the bus's index in the network after the outage, its intact N_host, and
    // its position in buses, which leads from a traced row back to the study's bus.
    std::vector<int> mapped, bounds;
    std::vector<std::size_t> places;
    for (std::size_t j = 0; j < buses.size(); ++j) {
      if (!study.intact[j].solved) continue;
      // A negative index means the outage cut the bus off from the network. This does not lower
      // the bus's N_host; only the first bus keeps a record of it, as radial.
      const int w = after.index[buses[j]];
      if (w < 0) {
        if (j == 0) {
          result.first.status = OutageHost::kRadial;
          result.first.note = note;
        }
        continue;
      }
      // A farm of no turbines is as small as any: where the intact network
      // hosts none, no outage can bind (the farm's own bus is traced all the
      // same, for its table).
      if (j > 0 && study.intact[j].N_host == 0) {
        ++result.screened;
        continue;
      }
      mapped.push_back(w);
      bounds.push_back(study.intact[j].N_host);
      places.push_back(j);
    }
    // The intact N_host is the bound. With 40 intact, an outage that allows 31 returns a row with
    // N_host 31, which binds; one whose trace passes 40 within every limit stops there and comes
    // back screened with 40.
    const std::vector<HostingBus> rows = host_farm_below(after.plant, mapped, bounds, after_outage, solvers);
    for (std::size_t m = 0; m < rows.size(); ++m) {
      OutageAtBus at;
      at.status = status_of(rows[m]);
      at.row = rows[m];
      at.row.base_violations.clear();  // the intact network's are the study's; a map keeps none of these
      at.note = note;
      if (at.status == OutageHost::kScreened) ++result.screened;
      if (at.status == OutageHost::kBinds) {
        at.element = host_element_name(after.plant.net, at.row);
        ++result.binding;
        // The row's indices are those of the network after the outage; they are turned back into
        // the intact network's so that sets from different outages can be merged.
        for (int i : intact_buses(after, at.row.beyond_q_limits)) result.beyond_q_limits.insert(i);
        lower(places[m], static_cast<int>(k), at);
      }
      // Last, because it moves from at, which lower has to read first. The first bus's row is kept
      // whatever its status, for the contingency table.
      if (places[m] == 0) result.first = std::move(at);
    }
    // The whole list is added, skipped and cut-off buses included, so that the count reaches total
    // after the last outage.
    const long long count = done += static_cast<long long>(buses.size());
    if (progress) {
      std::lock_guard<std::mutex> lock(telling);
      progress(count, total);
    }
  });

  study.pairs = total;
  std::set<int> beyond;
  for (OutageResult& result : results) {
    study.screened += result.screened;
    study.binding += result.binding;
    beyond.insert(result.beyond_q_limits.begin(), result.beyond_q_limits.end());
    // One entry per contingency in list order, so first_bus[k] belongs to contingencies[k]. It
    // stays empty where the first bus had no intact solution.
    if (!buses.empty() && study.intact[0].solved) study.first_bus.push_back(std::move(result.first));
  }
  // The set has removed duplicates between outages and gives the indices in ascending order.
  study.beyond_q_limits.assign(beyond.begin(), beyond.end());
  return study;
}

// of_row[r] is the position in the study's buses of table row r, so the table may be sorted
// differently or hold fewer rows than the study.
void add_n1_columns(Table& table, const Plant&, const N1Study& study, const std::vector<Contingency>& contingencies,
                    const std::vector<std::size_t>& of_row) {
  for (const char* column : {"N_host_n1", "P_host_n1_MW", "n1_contingency", "n1_limited_by", "n1_element",
                             "n1_element_value"})
    table.columns.push_back(column);
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const N1Bus& bus = study.buses[of_row[r]];
    TableRow& row = table.rows[r];
    // The 6 is the number of columns just added. Padding a short row to the old width first keeps
    // the new cells under their own headings; change it together with the list above.
    row.resize(table.columns.size() - 6);
    if (!study.intact[of_row[r]].solved) {
      // A bus without an intact solution gets blank cells, not a misleading 0.
      row.resize(table.columns.size());
      continue;
    }
    for (Cell cell : {Cell::integer(bus.N_host), Cell::number(farm_MW(bus.N_host)),
                      Cell::text(named(contingencies, bus.contingency)), Cell::text(limit_of(bus.binding)),
                      Cell::text(bus.element), element_value(bus.binding)})
      row.push_back(cell);
  }
}

void add_n1_summary(Table& summary, const Plant&, const N1Study& study, const std::vector<Contingency>& contingencies) {
  if (study.buses.empty() || !study.intact[0].solved) return;
  // Before the notes, which end the file.
  std::vector<TableRow> notes;
  while (!summary.rows.empty() && summary.rows.back()[0].text() == "note") {
    // Rows are taken from the end, so each goes in at the front to keep the notes in their first
    // order.
    notes.insert(notes.begin(), summary.rows.back());
    summary.rows.pop_back();
  }
  auto row = [&summary](const char* quantity, Cell value) { summary.rows.push_back({Cell::text(quantity), value}); };
  const N1Bus& bus = study.buses[0];
  row("N_host_n1", Cell::integer(bus.N_host));
  row("P_host_n1_MW", Cell::number(farm_MW(bus.N_host)));
  row("n1_contingency", Cell::text(named(contingencies, bus.contingency)));
  row("n1_limited_by", Cell::text(limit_of(bus.binding)));
  row("n1_element", Cell::text(bus.element));
  row("n1_element_value", element_value(bus.binding));
  // Indexed by the status's value: a further OutageHost value needs a longer array here and in
  // write_n1_summary.
  int count[5] = {0, 0, 0, 0, 0};
  for (const OutageAtBus& at : study.first_bus) ++count[static_cast<int>(at.status)];
  row("n1_contingencies", Cell::integer(static_cast<long long>(study.first_bus.size())));
  row("n1_binding", Cell::integer(count[static_cast<int>(OutageHost::kBinds)]));
  row("n1_screened", Cell::integer(count[static_cast<int>(OutageHost::kScreened)]));
  row("n1_radial", Cell::integer(count[static_cast<int>(OutageHost::kRadial)]));
  row("n1_base_infeasible", Cell::integer(count[static_cast<int>(OutageHost::kBaseInfeasible)]));
  row("n1_not_followed", Cell::integer(count[static_cast<int>(OutageHost::kNotFollowed)]));
  summary.rows.insert(summary.rows.end(), notes.begin(), notes.end());
}

Table n1_contingency_table(const Plant&, const N1Study& study, const std::vector<Contingency>& contingencies) {
  Table table{{"rank", "contingency", "kind", "from", "to", "circuit", "status", "N_host", "N_host_at_least",
               "P_host_MW", "limited_by", "element", "element_value", "note"},
              {}};
  std::vector<int> order(study.first_bus.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
  // Binding first by N_host, then the rest by what they did, each in the list's order.
  auto key = [&](int k) {
    const OutageAtBus& at = study.first_bus[k];
    // Statuses other than binding share the key 0, so the stable sort leaves them in list order.
    // Binding outages 0, 2 and 5 with N_host 12, 9 and 12 come out as 2, 0, 5.
    return std::make_pair(static_cast<int>(at.status), at.status == OutageHost::kBinds ? at.row.N_host : 0);
  };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
  for (std::size_t r = 0; r < order.size(); ++r) {
    const Contingency& c = contingencies[order[r]];
    const OutageAtBus& at = study.first_bus[order[r]];
    const bool binds = at.status == OutageHost::kBinds;
    // A screened outage fills N_host_at_least instead of N_host, because its trace stopped at the
    // bound and the bus may host more.
    table.rows.push_back({Cell::integer(static_cast<long long>(r) + 1), Cell::text(contingency_name(c)),
                          Cell::text(c.kind == OutageKind::kBranch ? "branch" : "gen"), Cell::integer(c.from),
                          c.kind == OutageKind::kBranch ? Cell::integer(c.to) : Cell(), Cell::integer(c.circuit),
                          Cell::text(outage_host_name(at.status)), binds ? Cell::integer(at.row.N_host) : Cell(),
                          at.status == OutageHost::kScreened ? Cell::integer(at.row.N_host) : Cell(),
                          binds ? Cell::number(farm_MW(at.row.N_host)) : Cell(),
                          Cell::text(binds ? limit_of(at.row) : std::string()), Cell::text(at.element),
                          binds ? element_value(at.row) : Cell(), Cell::text(at.note)});
  }
  return table;
}

void write_n1_summary(std::ostream& out, const Plant& plant, const N1Study& study,
                      const std::vector<Contingency>& contingencies, const EmergencyLimits& limits) {
  if (study.buses.empty() || !study.intact[0].solved) return;
  const N1Bus& bus = study.buses[0];
  const HostingBus& row = bus.binding;
  out << "N-1: bus " << plant.net.buses[study.intact[0].bus].number << " hosts " << bus.N_host << " turbine"
      << (bus.N_host == 1 ? "" : "s") << " (" << fixed(farm_MW(bus.N_host), 1) << " MW at the strongest wind) ";
  if (bus.contingency < 0) {
    out << "with any one outage: the intact network binds\n";
  } else {
    out << "after " << contingency_name(contingencies[bus.contingency]) << ": " << limit_of(row);
    // The limit is printed here, not the value one turbine beyond it that the tables give. Where
    // the element was already beyond its limit without the farm, the words say that the limit is
    // its value then.
    if (row.binds_element)
      out << ", " << bus.element << " (" << with_unit(row.binding.kind, row.binding.limit)
          << (row.binding.held_to_base ? " without the farm)" : ")");
    out << "\n";
  }
  int count[5] = {0, 0, 0, 0, 0};
  for (const OutageAtBus& at : study.first_bus) ++count[static_cast<int>(at.status)];
  const char* rating = limits.rating == RatingSet::kA ? "A" : limits.rating == RatingSet::kB ? "B" : "C";
  out << "  " << contingencies.size() << (contingencies.size() == 1 ? " outage" : " outages") << " ("
      << significant(limits.band.v_min) << "-" << significant(limits.band.v_max) << " p.u. and rating " << rating
      << " after one): " << count[static_cast<int>(OutageHost::kBinds)] << " below the intact network's "
      << study.intact[0].N_host << ", " << count[static_cast<int>(OutageHost::kScreened)]
      << " within the limits there";
  // The three rarer outcomes are named only where they occur; the binding and screened counts are
  // printed even at 0.
  if (count[static_cast<int>(OutageHost::kRadial)] > 0)
    out << ", " << count[static_cast<int>(OutageHost::kRadial)] << " radial (the farm tripped)";
  if (count[static_cast<int>(OutageHost::kBaseInfeasible)] > 0)
    out << ", " << count[static_cast<int>(OutageHost::kBaseInfeasible)]
        << " without an operating point even without the farm";
  if (count[static_cast<int>(OutageHost::kNotFollowed)] > 0)
    out << ", " << count[static_cast<int>(OutageHost::kNotFollowed)] << " whose trace could not be followed";
  out << "\n";
}

// Takes indices of the intact network, as study.beyond_q_limits holds them. They come only from
// outages that bind, which is what the wording passed on says.
std::string n1_q_limits_warning(const Network& net, const std::vector<int>& beyond) {
  return reactive_limits_warning(net, beyond, "at an outage's N_host below the intact one's");
}

}  // namespace windflow
