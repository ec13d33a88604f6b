#include "study/wind_year.h"

#include "model/error.h"
#include "model/units.h"
#include "network/admittance.h"
#include "solver/exact_newton.h"
#include "study/plot_title.h"
#include "study/limited_branch.h"
#include "study/reactive_limits.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {

// Steps between two calls of the progress callback.
constexpr std::size_t kProgressEvery = 64;

// The farms of a plant at their buses at the powers Pm.
std::vector<PlacedFarm> placed_at(const Plant& plant, const std::vector<double>& Pm) {
  std::vector<PlacedFarm> placed = place_farms(plant, strongest_wind().speed);
  for (std::size_t k = 0; k < placed.size(); ++k) placed[k].Pm = Pm[k];
  return placed;
}

// A step without an operating point: where the farms' branch ended.
StepStatus unsolved_status(BranchEnd end) {
  return ends_stable_branch(end) ? StepStatus::kBeyondLimit : StepStatus::kNotFollowed;
}

}  // namespace

// The network of one set of connected farms and the stepper that solves it.
struct WindYear::Connected {
  // The connected farms and the network they see; with the reactive limits,
  // its generators of a fixed reactive power PQ from the start.
  Plant plant;
  std::vector<int> farms;      // their indices among the year's farms
  Network given;               // the network as the farms see it, its PV buses as read
  std::vector<HeldAt> fixed;   // where its buses stand to begin with
  std::unique_ptr<Admittance> Y;
  // Without the reactive limits held: which generators are beyond them.
  std::unique_ptr<LimitWatch> watch;
  std::unique_ptr<SeriesStepper> stepper;  // none where the set has no state at zero power
};

WindYear::WindYear(const Plant& plant, const SeriesOptions& options) : plant_(plant), options_(options) {
  const std::size_t farms = plant.farms.size();
  {
    const Plant none = connected_plant(plant, std::vector<bool>(farms, false));
    Network net = none.net;
    std::vector<HeldAt> held(net.bus_count(), HeldAt::kFree);
    if (options.q_limits) held = hold_fixed_generators(net);
    const Admittance Y = build_admittance(net);
    FlowEquations eq(net, Y, {});
    ExactNewton newton(eq, options.solving.solvers);
    without_x_ = eq.start_state();
    bool solved = newton.solve(without_x_, 0.0).converged;
    std::string why = "the network has no power flow solution, even without the farms";
    if (solved && options.q_limits) {
      const LimitedFlow limited = hold_reactive_limits(none.net, {}, options.solving.solvers, net, without_x_, held);
      solved = limited.solved;
      if (!limited.unsettled.empty()) why = limited.unsettled + ", without the farms";
    }
    if (!solved) throw Error(ErrorKind::kNoSolution, plant.network_source + ": " + why);
    without_ = step_result(net, Y, {}, without_x_);
    if (!options.q_limits) without_.beyond_q_limits = buses_beyond_reactive_limits(net, Y, without_x_);
    without_net_ = std::move(net);
  }
  limits_ = std::make_unique<NetworkLimits>(without_net_, without_x_, options.band, BaseViolations::kNoWorse);
  measure(without_x_, without_);
  // Every farm connected: where that has no state at zero power the series
  // has none at any wind, and the stepper says why.
  Connected& all = connected(std::vector<bool>(farms, true), true);
  if (options.always_connected) {
    idle_ = solve(all, std::vector<double>(farms, 0.0));
  } else {
    idle_ = without_;
    idle_.farms.clear();
    for (const WindFarm& farm : plant.farms)
      idle_.farms.push_back({0.0, 0.0, 0.0, without_x_.V[plant.net.index_of(farm.bus)], false});
  }
}

WindYear::~WindYear() = default;

WindYear::Connected& WindYear::connected(const std::vector<bool>& which, bool required) {
  std::unique_ptr<Connected>& set = sets_[which];
  if (set) return *set;
  set = std::make_unique<Connected>();
  set->plant = connected_plant(plant_, which);
  for (std::size_t k = 0; k < which.size(); ++k)
    if (which[k]) set->farms.push_back(static_cast<int>(k));
  set->given = set->plant.net;
  set->fixed.assign(set->given.bus_count(), HeldAt::kFree);
  set->Y = std::make_unique<Admittance>(build_admittance(set->given));
  if (options_.q_limits)
    set->fixed = hold_fixed_generators(set->plant.net);
  else
    set->watch = std::make_unique<LimitWatch>(set->given, set->given, *set->Y, set->fixed);
  try {
    set->stepper = std::make_unique<SeriesStepper>(set->plant, options_.solving.solvers);
  } catch (const Error& e) {
    if (required || e.kind() != ErrorKind::kNoSolution) {
      sets_.erase(which);
      throw;
    }
  }
  return *set;
}

// The set's step at the year's powers Pm, every farm of the year in it (the
// disconnected ones idle), measured against the network without the farms.
StepResult WindYear::solve(Connected& set, const std::vector<double>& Pm) {
  StepResult r;
  if (!set.stepper) {
    r.status = StepStatus::kNotFollowed;
    return r;
  }
  std::vector<double> set_Pm;
  for (int k : set.farms) set_Pm.push_back(Pm[k]);
  r = set.stepper->step(set_Pm);
  FlowState x = set.stepper->state();
  if (options_.q_limits) {
    // From the point without limits, as windflow-flow holds them; where the
    // stepper had to trace the branch from zero power, or found no point,
    // the branch within the limits from zero power (study/limited_branch.h).
    const std::vector<PlacedFarm> placed = placed_at(set.plant, set_Pm);
    bool held = false;
    if (r.solved() && !r.from_zero_power) {
      Network net = set.plant.net;
      std::vector<HeldAt> at = set.fixed;
      held = hold_reactive_limits(set.given, placed, options_.solving.solvers, net, x, at).solved;
    }
    if (!held) {
      FlowEquations eq(set.given, *set.Y, placed);
      BranchOptions to_power;
      to_power.stops = {1.0};
      const StableBranch branch = follow_branch(eq, *set.Y, options_.solving.solvers, to_power, true);
      if (!branch.reached(1)) {
        StepResult failed;
        failed.status = unsolved_status(branch.end);
        return failed;
      }
      x = branch.stops[0].x;
    }
    r = step_result(set.given, *set.Y, placed, x);
    r.from_zero_power = !held;
  } else {
    if (!r.solved()) return r;
    if (!set.watch->buses().empty())
      for (const LimitSwitch& s : set.watch->switches(x, kSwitchTolerance)) r.beyond_q_limits.push_back(s.bus);
  }
  std::vector<FarmStep> farms;
  std::size_t j = 0;
  for (std::size_t k = 0; k < plant_.farms.size(); ++k) {
    if (j < set.farms.size() && set.farms[j] == static_cast<int>(k)) {
      farms.push_back(r.farms[j++]);
      continue;
    }
    farms.push_back({0.0, 0.0, 0.0, x.V[plant_.net.index_of(plant_.farms[k].bus)], false});
  }
  r.farms = std::move(farms);
  measure(x, r);
  return r;
}

const StepResult& WindYear::step(const std::vector<double>& Pm) {
  std::vector<bool> on(Pm.size());
  bool any = false;
  for (std::size_t k = 0; k < Pm.size(); ++k) {
    on[k] = options_.always_connected || Pm[k] > 0.0;
    any = any || on[k];
  }
  result_ = any ? solve(connected(on), Pm) : idle_;
  return result_;
}

void WindYear::measure(const FlowState& x, StepResult& r) const {
  r.P_loss_change = r.P_loss - without_.P_loss;
  r.low_farm = r.low_base = r.high_farm = r.high_base = {};
  const VoltageBand& band = options_.band;
  for (int i = 0; i < static_cast<int>(x.V.size()); ++i) {
    const double V = x.V[i], V0 = without_x_.V[i];
    if (V < band.v_min) {
      Excursion& e = limits_->bus_beyond(i, V) ? r.low_farm : r.low_base;
      if (!e.any() || V < e.V) e = {i, V, V0};
    } else if (V > band.v_max) {
      Excursion& e = limits_->bus_beyond(i, V) ? r.high_farm : r.high_base;
      if (!e.any() || V > e.V) e = {i, V, V0};
    }
  }
}

SeriesRun run_series(WindYear& year, const PowerCurve& curve, const WindSeries& wind, const SeriesOptions& options,
                     std::ostream& csv, const StepProgress& progress) {
  write_csv_header(csv, series_columns(year.plant().farms.size()));
  return run_series(year, curve, wind, options, [&csv](TableRow&& row) { write_csv_row(csv, row); }, progress);
}

SeriesRun run_series(WindYear& year, const PowerCurve& curve, const WindSeries& wind, const SeriesOptions& options,
                     const SeriesRowSink& rows, const StepProgress& progress) {
  const Plant& plant = year.plant();
  const std::size_t farms = plant.farms.size();
  SeriesRun run{SeriesSummary(plant, curve.rated_kW()), {}};
  run.trace.title = network_name(plant) + ", " + farms_text(plant);
  run.trace.step_hours = options.step_hours;
  run.trace.steps = wind.steps();
  run.trace.farm_V.resize(farms);
  run.trace.farm_P_MW.resize(farms);
  std::vector<double> speeds(farms), Pm(farms);
  for (std::size_t t = 0; t < wind.steps(); ++t) {
    for (std::size_t k = 0; k < farms; ++k) {
      speeds[k] = wind.speed(t, static_cast<int>(k));
      Pm[k] = plant.farms[k].N * curve.per_unit(speeds[k]);
    }
    const StepResult& step = year.step(Pm);
    rows(series_row(wind.time(t), speeds, step, plant.net));
    run.summary.add(step, options.step_hours, options);
    ++run.summary.steps;
    if (step.from_zero_power) ++run.summary.steps_from_zero_power;
    if (step.solved()) {
      double P = 0.0;
      for (std::size_t k = 0; k < farms; ++k) {
        P += step.farms[k].P;
        run.trace.farm_V[k].push_back(static_cast<float>(step.farms[k].V));
        run.trace.farm_P_MW[k].push_back(static_cast<float>(step.farms[k].P * kBaseMVA));
      }
      run.trace.P_MW.push_back(static_cast<float>(P * kBaseMVA));
      run.trace.loss_MW.push_back(static_cast<float>(step.P_loss * kBaseMVA));
    }
    if (progress && (t % kProgressEvery == 0 || t + 1 == wind.steps())) progress(t + 1, wind.steps());
  }
  return run;
}

}  // namespace windflow
