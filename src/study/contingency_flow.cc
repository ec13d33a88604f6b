/*
 * Solves the power flow after each of a list of outages and reports the results as a table, a
 * short summary and a warning on reactive limits. flow_under_outages() runs flow_after() for the
 * contingencies as parallel jobs, each filling its own row with a status, a note and, where a flow
 * was found, the figures of measure(). Rows stand in the order of the contingencies, and the table
 * and the summary pair the two by position. Branch and reactive-limit bus indices in a row are
 * those of the intact network, so rows of different outages can be compared and merged.
 */
#include "study/contingency_flow.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>

#include "model/units.h"
#include "network/admittance.h"
#include "network/branch_model.h"
#include "platform/number_text.h"
#include "solver/exact_newton.h"
#include "study/jobs.h"
#include "study/reactive_limits.h"

namespace windflow {
namespace {

// The network alone (no farm) solved from its own state; the slack bus
// alone (an outage that cut off everything else) has no unknown to solve.
bool solve_alone(const Network& net, const LinearSolverFactory& solvers, FlowState& x) {
  const Admittance Y = build_admittance(net);
  FlowEquations eq(net, Y, {});
  x = eq.start_state();
  if (eq.order() == 0) return true;
  ExactNewton newton(eq, solvers);
  return newton.solve(x, 0.0).converged;
}

// The two ends of a branch carry different power because of its losses and charging, so the larger
// one is what counts against the rating.
double apparent_power(const Branch& br, const FlowState& x) {
  const BranchFlow f = branch_flow(br, x.V, x.theta);
  return std::max(std::hypot(f.Pij, f.Qij), std::hypot(f.Pji, f.Qji));
}

// The voltages and the loadings of a solved network after an outage.
void measure(const OutagePlant& after, const Network& net, const FlowState& x, const EmergencyLimits& limits,
             OutageFlow& row) {
  // Both searches start at bus 0, so the network must have at least one bus; on equal voltages the
  // first bus is kept.
  int low = 0, high = 0;
  for (int i = 0; i < net.bus_count(); ++i) {
    if (x.V[i] < x.V[low]) low = i;
    if (x.V[i] > x.V[high]) high = i;
    if (x.V[i] < limits.band.v_min || x.V[i] > limits.band.v_max) ++row.buses_outside_band;
  }
  row.V_min = x.V[low];
  row.V_min_bus = net.buses[low].number;
  row.V_max = x.V[high];
  row.V_max_bus = net.buses[high].number;
  // One rated branch is enough to switch the whole row from comparing power to comparing fractions
  // of a rating, so this has to be known before the loop below.
  for (const Branch& br : net.branches) row.has_ratings = row.has_ratings || br.rating > 0.0;
  // Below any loading, so that even a branch carrying nothing can be picked and most_loaded is set
  // where a branch qualifies.
  double most = -1.0;
  for (std::size_t k = 0; k < net.branches.size(); ++k) {
    const Branch& br = net.branches[k];
    // Once there are ratings, a branch without one is passed over, as it has no fraction to
    // compare. A flow of 1.1 on a rating of 1.0 (loading 1.1) then outranks 2.0 on 2.5 (loading
    // 0.8), and counts as over its rating.
    if (row.has_ratings && !(br.rating > 0.0)) continue;
    const double S = apparent_power(br, x);
    const double loading = row.has_ratings ? S / br.rating : S;
    if (row.has_ratings && loading > 1.0) ++row.branches_over_rating;
    if (loading > most) {
      most = loading;
      // k counts branches after the outage; branch_of turns it into the intact network's index,
      // under which the reports look up the name.
      row.most_loaded = after.branch_of[k];
      row.S_most = S;
      row.rating_most = br.rating;
    }
  }
}

OutageFlow flow_after(const Plant& plant, const FlowOptions& options, const Contingency& c,
                      const EmergencyLimits& limits, const LinearSolverFactory& solvers) {
  const OutagePlant after = plant_after(plant, c, limits.rating);
  OutageFlow row;
  std::string note = cut_off_note(plant, after);
  if (!after.tripped.empty()) {
    // Set before solving: a flow that is found leaves it standing, while a failure below replaces
    // it, so a radial row has figures to show.
    row.status = OutageStatus::kRadial;
    std::string buses;
    for (std::size_t t = 0; t < after.tripped.size(); ++t)
      buses += (t == 0 ? "" : ", ") + std::to_string(plant.farms[after.tripped[t]].bus);
    note += std::string(note.empty() ? "" : "; ") + (after.tripped.size() == 1 ? "the farm at bus " : "the farms at buses ") +
            buses + " tripped";
  }
  // Stored before the first return, so a row that fails still says what was cut off and which
  // farms tripped.
  row.note = note;
  FlowState x;
  // With no farm left there is only the network's own power flow to solve, and its failure cannot
  // be laid to the farms.
  if (after.plant.farms.empty()) {
    if (!solve_alone(after.plant.as_written, solvers, x)) {
      row.status = OutageStatus::kBaseInfeasible;
      return row;
    }
    measure(after, after.plant.as_written, x, limits, row);
    return row;
  }
  const FlowStudy study = solve_flow(after.plant, options, solvers);
  if (!study.solved) {
    // A failure with the farms is told apart by solving again without them: if the network alone
    // has a solution the farms are what it cannot take (no_point), otherwise the outage itself
    // leaves none (base_infeasible). The state found here is not used.
    FlowState alone;
    row.status = solve_alone(after.plant.as_written, solvers, alone) ? OutageStatus::kNoPoint
                                                                      : OutageStatus::kBaseInfeasible;
    row.lambda_max = study.lambda_max;
    return row;
  }
  // The figures come from the network the study solved, study.net, while branch_of was made for
  // after.plant; this holds as long as both list their branches in the same order.
  measure(after, study.net, study.x, limits, row);
  // Turned into intact indices here, while the map of this outage is at hand;
  // outage_q_limits_warning() merges them across rows.
  row.beyond_q_limits = intact_buses(after, study.beyond_q_limits);
  return row;
}

bool solved(const OutageFlow& r) { return r.status == OutageStatus::kSolved || r.status == OutageStatus::kRadial; }

// k and circuits must both belong to net, as circuits is subscripted by the branch's index; the
// text matches contingency_name() for the same branch.
std::string branch_named(const Network& net, int k, const std::vector<int>& circuits) {
  const Branch& br = net.branches[k];
  return "branch " + std::to_string(net.buses[br.from].number) + "-" + std::to_string(net.buses[br.to].number) +
         " (" + std::to_string(circuits[k]) + ")";
}

std::string band_text(const EmergencyLimits& limits) {
  return significant(limits.band.v_min) + "-" + significant(limits.band.v_max) + " p.u.";
}

const char* rating_letter(RatingSet set) { return set == RatingSet::kA ? "A" : set == RatingSet::kB ? "B" : "C"; }

}  // namespace

const char* outage_status_name(OutageStatus status) {
  switch (status) {
    case OutageStatus::kRadial: return "radial";
    case OutageStatus::kNoPoint: return "no_point";
    case OutageStatus::kBaseInfeasible: return "base_infeasible";
    case OutageStatus::kSolved: break;
  }
  return "solved";
}

std::vector<OutageFlow> flow_under_outages(const Plant& plant, const FlowOptions& options,
                                           const std::vector<Contingency>& contingencies,
                                           const EmergencyLimits& limits, const Solving& solving,
                                           const std::function<void(int, int)>& progress) {
  // Sized before the jobs start, so each job writes its own element and the vector never moves
  // under another; the order of the rows does not depend on which job ends first.
  std::vector<OutageFlow> rows(contingencies.size());
  std::atomic<int> done{0};
  std::mutex telling;
  // Each outage with solvers of its own, so that no factorisation of
  // another outage (and so no order of the jobs) reaches its figures.
  run_jobs(contingencies.size(), std::max(1, solving.jobs), [&](std::size_t k, int) {
    rows[k] = flow_after(plant, options, contingencies[k], limits, solving.for_one_job());
    const int count = ++done;
    if (progress) {
      // Jobs finish on different threads; the lock lets progress be called by one at a time, so
      // the callback needs no locking against itself.
      std::lock_guard<std::mutex> lock(telling);
      progress(count, static_cast<int>(contingencies.size()));
    }
  });
  return rows;
}

Table outage_flow_table(const Plant& plant, const std::vector<Contingency>& contingencies,
                        const std::vector<OutageFlow>& rows) {
  Table table{{"contingency", "kind", "from", "to", "circuit", "status", "lambda_max", "V_min_pu", "V_min_bus",
               "V_max_pu", "V_max_bus", "buses_outside_band", "max_loading_branch", "max_loading_MVA",
               "max_loading_rating_MVA", "max_loading_pct", "branches_over_rating", "note"},
              {}};
  // Counted on the intact network, which is what most_loaded refers to; after an outage the
  // circuits of parallel branches could shift.
  const std::vector<int> circuits = branch_circuits(plant.as_written);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const Contingency& c = contingencies[k];
    const OutageFlow& r = rows[k];
    // Seven cells lead each row. A generator has no second bus, and lambda_max is left empty where
    // the network has no solution even without farms.
    TableRow row{Cell::text(contingency_name(c)), Cell::text(c.kind == OutageKind::kBranch ? "branch" : "gen"),
                 Cell::integer(c.from),
                 c.kind == OutageKind::kBranch ? Cell::integer(c.to) : Cell(),
                 Cell::integer(c.circuit), Cell::text(outage_status_name(r.status)),
                 r.status == OutageStatus::kBaseInfeasible ? Cell() : Cell::number(r.lambda_max)};
    if (solved(r)) {
      // Ten cells, in the order of the header from V_min_pu to branches_over_rating. The branch
      // cells are empty when no branch was picked, the rating cells when the network has no
      // ratings, which also avoids dividing by a rating of 0.
      const bool rated = r.has_ratings;
      for (Cell cell : {Cell::number(r.V_min), Cell::integer(r.V_min_bus), Cell::number(r.V_max),
                        Cell::integer(r.V_max_bus), Cell::integer(r.buses_outside_band),
                        r.most_loaded < 0 ? Cell() : Cell::text(branch_named(plant.as_written, r.most_loaded, circuits)),
                        r.most_loaded < 0 ? Cell() : Cell::number(r.S_most * kBaseMVA),
                        rated ? Cell::number(r.rating_most * kBaseMVA) : Cell(),
                        rated ? Cell::number(100 * r.S_most / r.rating_most) : Cell(),
                        rated ? Cell::integer(r.branches_over_rating) : Cell()})
        row.push_back(cell);
    } else {
      // The same ten columns left empty, so that the note still falls under its heading; a column
      // added to the list above must be added here too.
      row.resize(row.size() + 10);
    }
    row.push_back(Cell::text(r.note));
    table.rows.push_back(row);
  }
  return table;
}

void write_outage_flow_summary(std::ostream& out, const Plant& plant, const std::vector<Contingency>& contingencies,
                               const std::vector<OutageFlow>& rows, const EmergencyLimits& limits) {
  // Subscripted by the status's value, so the texts below depend on the enum's order: solved,
  // radial, no point, base infeasible. A further status would need a larger array.
  int count[4] = {0, 0, 0, 0};
  for (const OutageFlow& r : rows) ++count[static_cast<int>(r.status)];
  bool rated = false;
  for (const Branch& br : plant.as_written.branches) rated = rated || br.rating_A > 0.0;
  out << "contingencies: " << rows.size() << (rows.size() == 1 ? " outage" : " outages") << ", held to "
      << band_text(limits)
      << (rated ? std::string(" and rating ") + rating_letter(limits.rating) : std::string(" (the network gives no ratings)"))
      << ": " << count[0] << " solved";
  if (count[1] > 0) out << ", " << count[1] << " radial (a farm tripped)";
  if (count[2] > 0) out << ", " << count[2] << " without an operating point";
  if (count[3] > 0) out << ", " << count[3] << " without one even without the farms";
  out << "\n";
  // Positions in rows, -1 while none is found. On equal values the strict comparisons keep the
  // earlier outage.
  int low = -1, high = -1, loaded = -1, outside = 0, over = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const OutageFlow& r = rows[k];
    if (!solved(r)) continue;
    const int i = static_cast<int>(k);
    if (low < 0 || r.V_min < rows[low].V_min) low = i;
    if (high < 0 || r.V_max > rows[high].V_max) high = i;
    // A fraction of the rating where there are ratings, otherwise the plain flow, the same measure
    // by which measure() picked the branch.
    const auto share = [](const OutageFlow& f) { return f.has_ratings ? f.S_most / f.rating_most : f.S_most; };
    if (r.most_loaded >= 0 && (loaded < 0 || share(r) > share(rows[loaded]))) loaded = i;
    // Counts outages, not buses: one with three buses outside the band adds 1.
    outside += r.buses_outside_band > 0 ? 1 : 0;
    over += r.branches_over_rating > 0 ? 1 : 0;
  }
  // low is set by the first row with a flow, so -1 means there was none and the lines on voltages
  // and loadings have nothing to report.
  if (low < 0) return;
  out << "lowest voltage " << fixed(rows[low].V_min, 4) << " p.u. at bus " << rows[low].V_min_bus << " after "
      << contingency_name(contingencies[low]) << "; highest " << fixed(rows[high].V_max, 4) << " p.u. at bus "
      << rows[high].V_max_bus << " after " << contingency_name(contingencies[high]) << "\n";
  if (loaded >= 0) {
    const OutageFlow& r = rows[loaded];
    const std::string branch = branch_named(plant.as_written, r.most_loaded, branch_circuits(plant.as_written));
    if (r.has_ratings)
      out << "most loaded: " << branch << " at " << fixed(100 * r.S_most / r.rating_most, 1) << " % of its "
          << fixed(r.rating_most * kBaseMVA, 1) << " MVA after " << contingency_name(contingencies[loaded]) << "\n";
    else
      out << "largest flow: " << fixed(r.S_most * kBaseMVA, 3) << " MVA in " << branch << " after "
          << contingency_name(contingencies[loaded]) << "\n";
  }
  out << "beyond the limits: " << outside << (outside == 1 ? " outage" : " outages") << " with buses outside "
      << band_text(limits);
  if (rated)
    out << ", " << over << " with branches above rating " << rating_letter(limits.rating);
  out << "\n";
}

// The set names a bus once however many outages push it beyond its limits, and puts the buses in
// index order. The intact indices of the rows are read here against plant.net, which must number
// its buses as plant.as_written does.
std::string outage_q_limits_warning(const Plant& plant, const std::vector<OutageFlow>& rows) {
  std::set<int> beyond;
  for (const OutageFlow& row : rows) beyond.insert(row.beyond_q_limits.begin(), row.beyond_q_limits.end());
  return reactive_limits_warning(plant.net, {beyond.begin(), beyond.end()}, "after an outage");
}

}  // namespace windflow
