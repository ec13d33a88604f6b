#include "study/series.h"

#include <algorithm>
#include <cmath>

#include "model/error.h"
#include "model/units.h"
#include "network/branch_model.h"
#include "platform/number_text.h"
#include "solver/continuation.h"
#include "study/flow.h"
#include "study/reactive_limits.h"
#include "solver/solved_state.h"
#include "windfarm/generator.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {

// Newton stops with every row below 1e-10; near the farms' limit, where the
// Jacobian is nearly singular, that leaves the state off by up to some 1e-9.
// A point whose rows are above this takes one more step, which brings it to
// the rounding of the arithmetic: each step's state is then the same
// whatever the steps before it.
constexpr double kPolishAbove = 1e-13;
// A step by chord (the factorisation held, of the last step's state) takes
// at most this many corrections, each at most a quarter of the one before
// until the rows are within the tolerance; it has reached the rounding
// where a correction is no longer half the one before, or is no larger than
// the corrections that stopped so (the rounding of this network's state),
// or where the next, falling as this one fell, would be a quarter of those.
constexpr int kChordCorrections = 10;
constexpr double kSlowestChord = 0.25;
constexpr double kStalledChord = 0.5;
constexpr double kBelowRounding = 0.25;

// The farms at their buses, at zero power until a step sets theirs.
std::vector<PlacedFarm> idle_farms(const Plant& plant) {
  std::vector<PlacedFarm> placed = place_farms(plant, strongest_wind().speed);
  for (PlacedFarm& farm : placed) farm.Pm = 0.0;
  return placed;
}

// The operating point on the stable branch from the farms at zero power, as
// windflow-flow finds it.
StableBranch from_zero_power(FlowEquations& eq, const LinearSolverFactory& solvers) {
  BranchOptions options;
  // The stop at 1.0 is the full power that `eq` holds at the call, so the powers must be set
  // before it.
  options.stops = {1.0};
  return follow_stable_branch(eq, solvers, options, eq.start_state());
}

}  // namespace

StepResult step_result(const Network& net, const Admittance& Y, const std::vector<PlacedFarm>& farms,
                       const FlowState& x) {
  const SolvedState state = solved_state(net, Y, farms, x, ByBus::kLeftOut);
  StepResult r;
  for (std::size_t k = 0; k < farms.size(); ++k)
    r.farms.push_back({state.farms[k].Pe, state.farms[k].Qe, x.slip[k], x.V[farms[k].bus]});
  r.P_loss = state.P_loss;
  r.Q_loss = state.Q_loss;
  r.V_min_bus = state.V_min_bus;
  r.V_max_bus = state.V_max_bus;
  r.V_min = x.V[r.V_min_bus];
  r.V_max = x.V[r.V_max_bus];
  return r;
}

const char* step_status_text(StepStatus status) {
  switch (status) {
    case StepStatus::kSolved: return "solved";
    case StepStatus::kBeyondLimit: return "beyond the farms' limit";
    case StepStatus::kNotFollowed: break;
  }
  return "the stable branch could not be followed";
}

SeriesStepper::SeriesStepper(const Plant& plant, const LinearSolverFactory& solvers)
    : plant_(plant),
      solvers_(solvers),
      Y_(build_admittance(plant.net)),
      eq_(plant.net, Y_, idle_farms(plant)),
      newton_(eq_, solvers_),
      network_J_(eq_.network_pattern()),
      network_lu_(solvers_(eq_.unknowns().network_order())),
      side_(eq_),
      block_(eq_),
      Pm_(plant.farms.size(), 0.0),
      tangent_(eq_.order(), 0.0),
      F_(eq_.order(), 0.0) {
  const StableBranch branch = from_zero_power(eq_, solvers_);
  if (!branch.reached(1)) {
    FlowStudy failed;
    failed.end = BranchEnd::kNoBaseSolution;
    throw Error(ErrorKind::kNoSolution, plant.network_source + ": " + no_solution_reason(plant, failed, solvers_));
  }
  base_ = branch.stops[0].x;
  eq_.network_jacobian(base_, 1.0, network_J_);
  if (!network_lu_->factor(network_J_))
    throw Error(ErrorKind::kNoSolution, plant.network_source + ": the network at the farms' zero power is singular");
  base_sign_ = network_lu_->determinant_sign();
  base_result_ = step_result(plant_.net, Y_, eq_.farms(), base_);
  x_ = base_;
  result_ = base_result_;
}

bool SeriesStepper::on_stable_branch(const FlowState& x) {
  if (!side_.slips_stable(x) || !side_.slips_fall(newton_, x)) return false;
  // The network with each machine at its slip has not folded since the base.
  eq_.network_jacobian(x, 1.0, network_J_);
  return network_lu_->factor(network_J_) && network_lu_->determinant_sign() == base_sign_;
}

// The predictor from the last state x_ to the powers Pm_.  Where the farms'
// columns of J^-1 were read at x_ (its stable-side tests), along them,
//   dx = sum_k u_k dPm_k;
// with one farm and the step before also by chord, the cubic through x_ and
// the state before with their tangents u and u_b (Hermite): with
// h = Pm_b - Pm and t the step's change of power,
//   D = x_b - x_ - u h,  G = u_b - u,
//   dx = u t + a t^2 + b t^3,  a = (3 D - G h) / h^2,  b = (G h - 2 D) / h^3.
// Otherwise by one solve with the factorisation held.
bool SeriesStepper::predict(FlowState& x, const std::vector<double>& Pm_before) {
  std::fill(tangent_.begin(), tangent_.end(), 0.0);
  if (!columns_at_x_) {
    for (std::size_t k = 0; k < Pm_.size(); ++k)
      tangent_[eq_.unknowns().slip(static_cast<int>(k))] = Pm_[k] - Pm_before[k];
    if (!newton_.solve_with_last_jacobian(x, tangent_)) return false;
  } else {
    for (std::size_t k = 0; k < Pm_.size(); ++k) {
      const std::vector<double>& u = side_.column(static_cast<int>(k));
      const double t = Pm_[k] - Pm_before[k];
      for (std::size_t r = 0; r < u.size(); ++r) tangent_[r] += u[r] * t;
    }
    const double h = Pm_before.size() == 1 ? Pm_at_column_before_ - Pm_before[0] : 0.0;
    if (column_before_known_ && h != 0.0) {
      const std::vector<double>& u = side_.column(0);
      const double t = Pm_[0] - Pm_before[0];
      for (std::size_t r = 0; r < u.size(); ++r) {
        const double D = -moved_[r] - u[r] * h;
        const double G = column_before_[r] - u[r];
        const double a = (3 * D - G * h) / (h * h);
        const double b = (G * h - 2 * D) / (h * h * h);
        tangent_[r] += t * t * (a + b * t);
      }
    }
  }
  moved_ = tangent_;
  eq_.apply(x, tangent_, 1.0);
  return true;
}

// From the last state by chord: the predictor, then corrections
// x -= J_f^-1 F(x) with the factorisation held (of the last step's state,
// its farms' entries brought to x by solver/farm_block.h), each lowering the
// largest row at least fourfold, until they reach the rounding within the
// tolerance; false where they do not.
//
// The tests of the stable side (solver/stable_side.h) are those of a
// factorisation at x itself, never carried from the one held: that the
// signs of det J and of the farms' block of J^-1 at x are those at x_f
// follows only from |J_f^-1 (J(x) - J_f)| < 1 in some norm, which nothing
// at hand bounds (the corrections' ratios bound it from below, not above:
// docs/model.md).  The factorisation at x then serves the next step: its
// columns are the predictor's tangents, and it is the next chord's.
bool SeriesStepper::by_chord(FlowState& x, const std::vector<double>& Pm_before) {
  if (!predict(x, Pm_before)) return false;
  // Each correction's largest change, before: the rows of a network hold
  // their rounding at different sizes, so the state, not the largest row,
  // tells where the corrections reach it.
  double before = 0.0;
  for (int k = 0;; ++k) {
    const double largest = eq_.residual(x, 1.0, F_);
    if (!std::isfinite(largest)) return false;
    const bool within = eq_.within_tolerance(F_, largest, kExactTolerance);
    for (double& f : F_) f = -f;
    if (!(block_.is_current(newton_) ? block_.solve(newton_, x, F_) : newton_.solve_with_last_jacobian(x, F_)))
      return false;
    double change = 0.0;
    for (double d : F_) change = std::max(change, std::fabs(d));
    const bool stalled = change == 0.0 || (k > 0 && change > kStalledChord * before);
    const bool rounding = change <= rounding_ || (k > 0 && change / before * change <= kBelowRounding * rounding_);
    // The last correction too: rounding where the largest changes have
    // reached it, still a correction where the smaller have not.
    eq_.apply(x, F_, 1.0);
    for (std::size_t r = 0; r < F_.size(); ++r) moved_[r] += F_[r];
    if (within && (stalled || rounding)) {
      if (stalled) rounding_ = std::max(rounding_, change);
      break;
    }
    if (k > 0 && change > kSlowestChord * before && !within) return false;
    if (k == kChordCorrections) return false;
    before = change;
  }
  if (!side_.slips_stable(x)) return false;
  column_before_known_ = columns_at_x_ && Pm_.size() == 1;
  if (column_before_known_) {
    column_before_ = side_.column(0);
    Pm_at_column_before_ = Pm_before[0];
  }
  columns_at_x_ = false;
  if (!newton_.factor_at(x, 1.0) || !block_.read_factorisation(newton_, x)) return false;
  side_.read_columns(block_);
  columns_at_x_ = true;
  return side_.slips_fall() && side_.network_sign(newton_) == base_sign_;
}

void SeriesStepper::polish(FlowState& x) {
  StepLog quiet;
  polished_ = x;
  if (newton_.solve(polished_, 1.0, quiet, 1).converged) std::swap(x, polished_);
}

const StepResult& SeriesStepper::step(const std::vector<double>& Pm) {
  // The same powers again give the same point (or none again).
  if (stepped_ && Pm == Pm_) {
    result_.from_zero_power = false;
    return result_;
  }
  stepped_ = true;
  const std::vector<double> Pm_before = Pm_;
  Pm_ = Pm;
  bool idle = true;
  for (std::size_t k = 0; k < Pm.size(); ++k) {
    eq_.set_mechanical_power(static_cast<int>(k), Pm[k]);
    idle = idle && Pm[k] == 0.0;
  }
  if (idle) {
    columns_at_x_ = false;
    x_ = base_;
    result_ = base_result_;
    return result_;
  }
  trial_ = x_;
  if (by_chord(trial_, Pm_before)) {
    std::swap(x_, trial_);
    result_ = step_result(plant_.net, Y_, eq_.farms(), x_);
    return result_;
  }
  trial_ = x_;
  const ExactResult solved = newton_.solve(trial_, 1.0);
  if (solved.converged && on_stable_branch(trial_)) {
    if (std::fabs(solved.largest) > kPolishAbove) polish(trial_);
    std::swap(x_, trial_);
    result_ = step_result(plant_.net, Y_, eq_.farms(), x_);
    return result_;
  }
  const StableBranch branch = from_zero_power(eq_, solvers_);
  if (!branch.reached(1)) {
    result_.status = ends_stable_branch(branch.end) ? StepStatus::kBeyondLimit : StepStatus::kNotFollowed;
    result_.from_zero_power = false;
    return result_;
  }
  x_ = branch.stops[0].x;
  polish(x_);
  result_ = step_result(plant_.net, Y_, eq_.farms(), x_);
  result_.from_zero_power = true;
  return result_;
}

SeriesSummary::SeriesSummary(const Plant& plant, double rated_kW)
    : farm_energy_MWh(plant.farms.size(), 0.0) {
  for (const WindFarm& farm : plant.farms) farm_rated_MW.push_back(farm.N * rated_kW / 1000.0);
  for (const Bus& bus : plant.net.buses) bus_numbers.push_back(bus.number);
  beyond_q_limits.assign(plant.net.bus_count(), false);
}

namespace {

// An hour outside the band counts as the farms' where they cause any bus's
// excursion, else as the network's own; its worst bus is kept, where the
// step is one the year holds, if it is worse than the worst so far
// (`below`: the lower voltage), and so is the step's worst bus whatever the
// cause.
void count_excursion(const Excursion& farm, const Excursion& base, double h, bool below, bool held,
                     double& hours_farm, double& hours_base, Excursion& worst_farm, Excursion& worst_base,
                     Excursion& worst) {
  auto keep = [below, held](Excursion& kept, const Excursion& e) {
    if (held && e.any() && (!kept.any() || (below ? e.V < kept.V : e.V > kept.V))) kept = e;
  };
  if (farm.any()) {
    hours_farm += h;
    keep(worst_farm, farm);
  } else if (base.any()) {
    hours_base += h;
    keep(worst_base, base);
  }
  keep(worst, farm);
  keep(worst, base);
}

}  // namespace

void SeriesSummary::add(const StepResult& step, double h, const SeriesOptions& options, bool held) {
  hours += h;
  if (!step.solved()) {
    hours_unsolved += h;
    return;
  }
  double Q = 0.0;
  bool farm_below = false, farm_above = false;
  for (std::size_t k = 0; k < step.farms.size(); ++k) {
    farm_energy_MWh[k] += step.farms[k].P * kBaseMVA * h;
    Q += step.farms[k].Q;
    farm_below = farm_below || step.farms[k].V < options.band.v_min;
    farm_above = farm_above || step.farms[k].V > options.band.v_max;
  }
  loss_energy_MWh += step.P_loss * kBaseMVA * h;
  loss_change_MWh += step.P_loss_change * kBaseMVA * h;
  count_excursion(step.low_farm, step.low_base, h, true, held, hours_V_low_farm, hours_V_low_base, worst_low_farm,
                  worst_low_base, worst_low);
  count_excursion(step.high_farm, step.high_base, h, false, held, hours_V_high_farm, hours_V_high_base,
                  worst_high_farm, worst_high_base, worst_high);
  if (farm_below) hours_farm_V_below += h;
  if (farm_above) hours_farm_V_above += h;
  if (!step.beyond_q_limits.empty() && h > 0.0) {
    hours_beyond_q_limits += h;
    for (int bus : step.beyond_q_limits) beyond_q_limits[bus] = true;
  }
  if (held) Q_farm_max_Mvar = std::max(Q_farm_max_Mvar, -Q * kBaseMVA);
}

double SeriesSummary::energy_MWh() const {
  double sum = 0.0;
  for (double e : farm_energy_MWh) sum += e;
  return sum;
}

double SeriesSummary::capacity_factor(std::size_t farm) const {
  // 150 MWh from 60 MW over 10 hours gives 150 / 600 = 0.25; with no hours or no rating the factor
  // is zero instead of a division by zero.
  const double possible = farm_rated_MW[farm] * hours;
  return possible > 0.0 ? farm_energy_MWh[farm] / possible : 0.0;
}

std::vector<std::string> series_columns(std::size_t farms) {
  std::vector<std::string> columns{"time"};
  for (std::size_t k = 1; k <= farms; ++k) {
    const std::string f = "farm" + std::to_string(k);
    for (const char* quantity : {"_speed_m_s", "_P_MW", "_Q_Mvar", "_slip", "_V_pu"}) columns.push_back(f + quantity);
  }
  for (const char* quantity : {"P_loss_MW", "Q_loss_Mvar", "V_min_pu", "V_min_bus", "V_max_pu", "V_max_bus", "status"})
    columns.push_back(quantity);
  return columns;
}

TableRow series_row(const std::string& time, const std::vector<double>& speeds, const StepResult& step,
                    const Network& net) {
  TableRow row{Cell::text(time)};
  for (std::size_t k = 0; k < speeds.size(); ++k) {
    row.push_back(Cell::number(speeds[k]));
    if (step.solved()) {
      const FarmStep& f = step.farms[k];
      row.insert(row.end(), {Cell::number(f.P * kBaseMVA), Cell::number(f.Q * kBaseMVA),
                             f.connected ? Cell::number(f.slip) : Cell(), Cell::number(f.V)});
    } else {
      row.resize(row.size() + 4);
    }
  }
  if (step.solved())
    row.insert(row.end(), {Cell::number(step.P_loss * kBaseMVA), Cell::number(step.Q_loss * kBaseMVA),
                           Cell::number(step.V_min), Cell::integer(net.buses[step.V_min_bus].number),
                           Cell::number(step.V_max), Cell::integer(net.buses[step.V_max_bus].number)});
  else
    row.resize(row.size() + 6);
  row.push_back(Cell::text(step_status_text(step.status)));
  return row;
}

std::vector<TableRow> summary_rows(const SeriesSummary& s) {
  std::vector<TableRow> rows;
  auto row = [&rows](const std::string& quantity, double value) {
    rows.push_back({Cell::text(quantity), Cell::number(value)});
  };
  // Hours outside the band, their worst bus and its voltage (both empty without an hour).
  auto excursion = [&](const std::string& hours_key, const std::string& kind, double hours, const Excursion& worst) {
    row(hours_key, hours);
    const bool named = worst.any() && hours > 0.0;
    rows.push_back({Cell::text("worst_bus_" + kind), named ? Cell::integer(s.bus_numbers[worst.bus]) : Cell()});
    rows.push_back({Cell::text("V_" + kind + "_pu"), named ? Cell::number(worst.V) : Cell()});
  };
  row("energy_MWh", s.energy_MWh());
  for (std::size_t k = 0; k < s.farm_energy_MWh.size(); ++k)
    row("energy_MWh_farm" + std::to_string(k + 1), s.farm_energy_MWh[k]);
  for (std::size_t k = 0; k < s.farm_energy_MWh.size(); ++k)
    row("capacity_factor_farm" + std::to_string(k + 1), s.capacity_factor(k));
  // losses_MWh is loss_energy_MWh by the name beside loss_change_MWh;
  // hours_V_below and hours_V_above, the hours of either cause, are the
  // figures earlier files hold.
  row("loss_energy_MWh", s.loss_energy_MWh);
  row("losses_MWh", s.loss_energy_MWh);
  row("loss_change_MWh", s.loss_change_MWh);
  const double below = s.hours_V_low_base + s.hours_V_low_farm, above = s.hours_V_high_base + s.hours_V_high_farm;
  excursion("hours_V_below", "low", below, s.worst_low);
  excursion("hours_V_low_base", "low_base", s.hours_V_low_base, s.worst_low_base);
  excursion("hours_V_low_farm", "low_farm", s.hours_V_low_farm, s.worst_low_farm);
  excursion("hours_V_above", "high", above, s.worst_high);
  excursion("hours_V_high_base", "high_base", s.hours_V_high_base, s.worst_high_base);
  excursion("hours_V_high_farm", "high_farm", s.hours_V_high_farm, s.worst_high_farm);
  row("hours_farm_V_below", s.hours_farm_V_below);
  row("hours_farm_V_above", s.hours_farm_V_above);
  row("hours_unsolved", s.hours_unsolved);
  row("Q_farm_max_Mvar", s.Q_farm_max_Mvar);
  return rows;
}

Table series_summary_table(const SeriesSummary& s) {
  Table table{{"quantity", "value"},
              {{Cell::text("steps"), Cell::integer(static_cast<long long>(s.steps))},
               {Cell::text("hours"), Cell::number(s.hours)}}};
  for (TableRow& row : summary_rows(s)) table.rows.push_back(std::move(row));
  table.rows.push_back({Cell::text("steps_from_zero_power"), Cell::integer(static_cast<long long>(s.steps_from_zero_power))});
  return table;
}

void write_summary_text(std::ostream& out, const SeriesSummary& s, const SeriesOptions& options) {
  out << "energy: " << fixed(s.energy_MWh(), 3) << " MWh";
  for (std::size_t k = 0; k < s.farm_energy_MWh.size(); ++k)
    out << (k == 0 ? "; " : ", ") << "farm " << k + 1 << " " << fixed(s.farm_energy_MWh[k], 3)
        << " MWh, capacity factor " << fixed(s.capacity_factor(k), 4);
  out << "\n";
  const bool one = s.farm_energy_MWh.size() == 1;
  const std::string farms = one ? "the farm" : "the farms", without = one ? "without it" : "without them";
  out << "losses: " << fixed(s.loss_energy_MWh, 3) << " MWh, " << fixed(std::fabs(s.loss_change_MWh), 3) << " MWh "
      << (s.loss_change_MWh < 0.0 ? "less" : "more") << " than without " << farms << "\n";
  // The hours of each cause, then the worst bus of each on a line of its own:
  // "  worst caused by the farm: bus 30 at 0.93810 p.u., 0.013 p.u. lower than without it".
  auto excursions = [&](const char* side, double limit, double farm_hours, const Excursion& farm_worst,
                        double base_hours, const Excursion& base_worst) {
    out << "hours with a bus " << side << " " << limit << " p.u.: " << fixed(farm_hours, 2) << " caused by " << farms
        << ", " << fixed(base_hours, 2) << " as " << without << "\n";
    auto at = [&](const Excursion& e) {
      return "bus " + std::to_string(s.bus_numbers[e.bus]) + " at " + fixed(e.V, 5) + " p.u.";
    };
    if (farm_worst.any() && farm_hours > 0.0)
      out << "  worst caused by " << farms << ": " << at(farm_worst) << ", "
          << significant(std::fabs(farm_worst.V - farm_worst.V_without), 2) << " p.u. "
          << (farm_worst.V < farm_worst.V_without ? "lower" : "higher") << " than " << without << "\n";
    if (base_worst.any() && base_hours > 0.0) out << "  worst as " << without << ": " << at(base_worst) << "\n";
  };
  excursions("below", options.band.v_min, s.hours_V_low_farm, s.worst_low_farm, s.hours_V_low_base, s.worst_low_base);
  excursions("above", options.band.v_max, s.hours_V_high_farm, s.worst_high_farm, s.hours_V_high_base,
             s.worst_high_base);
  out << "hours with a farm bus below: " << fixed(s.hours_farm_V_below, 2)
      << ", above: " << fixed(s.hours_farm_V_above, 2) << "\n";
  out << "hours without an operating point: " << fixed(s.hours_unsolved, 2) << "\n";
  out << "largest reactive power the farms draw together: " << fixed(s.Q_farm_max_Mvar, 3) << " Mvar\n";
}

void write_energy_hints(std::ostream& err, const SeriesSummary& s, const Plant& plant, const PowerCurve& curve) {
  // Where steps have no operating point the summary says so, and their farms
  // may have had wind.
  if (s.hours_unsolved > 0.0 || !(s.hours > 0.0)) return;
  for (std::size_t k = 0; k < s.farm_energy_MWh.size(); ++k) {
    if (s.farm_energy_MWh[k] != 0.0) continue;
    err << "windflow-series: hint: farm " << k + 1 << " (" << plant.farm_sources[k]
        << ") delivers no energy: its wind gives no power at any step (the power curve's "
        << shortest(curve.points().front().speed) << " to " << shortest(curve.points().back().speed)
        << " m/s); are the speeds in m/s?\n";
  }
}

void write_reactive_limits_warning(std::ostream& err, const SeriesSummary& s, const Plant& plant) {
  if (!(s.hours_beyond_q_limits > 0.0)) return;
  std::vector<int> buses;
  for (std::size_t k = 0; k < s.beyond_q_limits.size(); ++k)
    if (s.beyond_q_limits[k]) buses.push_back(static_cast<int>(k));
  err << reactive_limits_warning(plant.net, buses,
                                 "in " + fixed(s.hours_beyond_q_limits, 2) + " of the " + fixed(s.hours, 2) + " hours")
      << "\n";
}

}  // namespace windflow
