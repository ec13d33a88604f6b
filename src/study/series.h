// A series of operating points: the network with its farms at each step's
// mechanical powers, each step solved by Newton from the step before (warm
// start), and on the farms' stable branch from zero power only where that
// fails or lands off the branch.  What every step gives, and the figures of a
// whole series.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "network/admittance.h"
#include "platform/table.h"
#include "solver/exact_newton.h"
#include "solver/flow_equations.h"
#include "solver/linear_solver.h"
#include "solver/sparse_matrix.h"
#include "solver/farm_block.h"
#include "solver/stable_side.h"
#include "study/plant_input.h"
#include "study/solving.h"
#include "study/voltage_band.h"
#include "study/power_curve.h"
#include "study/wind_file.h"

namespace windflow {

struct SeriesOptions {
  VoltageBand band;  // a bus outside it is counted
  Solving solving;   // the stepper's solvers
  double step_hours = 1.0;
  // Machines connected at every step, drawing their magnetising power where
  // their wind gives no power, rather than disconnected below cut-in and
  // above cut-out with their capacitor (study/wind_year.h).
  bool always_connected = false;
  // PV buses held at their generators' reactive limits at every step, as
  // windflow-flow --q-limits holds them (study/reactive_limits.h).
  bool q_limits = false;
};

enum class StepStatus {
  kSolved,
  kBeyondLimit,  // the farms' stable branch ends before their power
  kNotFollowed,  // the stable branch could not be followed to their power
};

const char* step_status_text(StepStatus status);

struct FarmStep {  // per unit
  double P = 0.0;  // delivered
  double Q = 0.0;  // delivered: negative, the machines draw it
  double slip = 0.0;
  double V = 0.0;  // at the farm's bus
  bool connected = true;  // else no power, no draw and no slip
};

// The worst bus outside the voltage band at a step, or over the steps of a
// figure: its index (-1: none), its voltage, and its voltage without the farms.
struct Excursion {
  int bus = -1;
  double V = 0.0;
  double V_without = 0.0;
  bool any() const { return bus >= 0; }
};

struct StepResult {
  StepStatus status = StepStatus::kSolved;
  bool from_zero_power = false;  // solved, but by following the stable branch, not from the step before
  // The rest only for a solved step.
  std::vector<FarmStep> farms;
  double P_loss = 0.0;  // per unit
  double Q_loss = 0.0;
  double V_min = 0.0;
  double V_max = 0.0;
  int V_min_bus = 0;  // index
  int V_max_bus = 0;
  // Set by the year (study/wind_year.h) against the network without the
  // farms: the losses' change, and the buses outside the band that the
  // farms put there or further out (`_farm`), or that are as far out
  // without them (`_base`), the worst of each.
  double P_loss_change = 0.0;
  Excursion low_farm, low_base, high_farm, high_base;
  // Without the reactive limits held: the PV buses (indices) whose
  // generators are beyond them.
  std::vector<int> beyond_q_limits;
  bool solved() const { return status == StepStatus::kSolved; }
};

// The figures of an operating point of `net` with `farms`, state x.
StepResult step_result(const Network& net, const Admittance& Y, const std::vector<PlacedFarm>& farms,
                       const FlowState& x);

class SeriesStepper {
 public:
  // Solves the network with every farm at zero power, the base state.
  // Throws the no-solution Error where it has none.  The plant must outlive
  // the stepper.
  SeriesStepper(const Plant& plant, const LinearSolverFactory& solvers);

  // The operating point with farm k's mechanical power Pm[k] (per unit).  A
  // step with every farm at zero power is the base state; any other starts
  // from the last solved step and is accepted only on the stable branch:
  // converged, every slip within its machine's critical slip (and negative
  // where the farm generates), every generating farm's slip falling as its
  // power rises, and the network at fixed slips on the base's side of its
  // fold.  Otherwise the stable branch from zero power decides.
  const StepResult& step(const std::vector<double>& Pm);

  const FlowState& state() const { return x_; }  // of the last solved step
  const StepResult& base() const { return base_result_; }
  const Plant& plant() const { return plant_; }

 private:
  bool on_stable_branch(const FlowState& x);
  bool predict(FlowState& x, const std::vector<double>& Pm_before);
  bool by_chord(FlowState& x, const std::vector<double>& Pm_before);
  void polish(FlowState& x);

  const Plant& plant_;
  LinearSolverFactory solvers_;
  Admittance Y_;
  FlowEquations eq_;
  ExactNewton newton_;
  SparseMatrix network_J_;
  std::unique_ptr<LinearSolver> network_lu_;
  int base_sign_ = 1;  // of det of the network at fixed slips, at the base
  StableSide side_;
  FarmBlockSolver block_;
  FlowState base_;
  FlowState x_;
  FlowState trial_;
  FlowState polished_;
  StepResult base_result_;
  StepResult result_;
  std::vector<double> Pm_;  // of the last step
  bool stepped_ = false;
  std::vector<double> tangent_;
  std::vector<double> F_;
  // side_'s columns are of a factorisation at x_ (its stable-side tests).
  bool columns_at_x_ = false;
  // With one farm, the column at the state before x_, and its power.
  std::vector<double> column_before_;
  double Pm_at_column_before_ = 0.0;
  bool column_before_known_ = false;
  std::vector<double> moved_;  // x_ less the state before it, as the unknowns
  // The largest correction that stopped halving: the rounding of the state.
  double rounding_ = 0.0;
};

// The figures of a series, each step weighted by its hours (a step without
// an operating point delivers nothing and counts in hours_unsolved).  An
// hour with a bus below the band counts once: in hours_V_low_farm where the
// farms put a bus there or further below than without them, else in
// hours_V_low_base; the same above the band.  The extremes (the worst buses,
// the largest draw) are of the steps the year holds: with a Weibull wind,
// the speeds it gives any share of the year, not those of a weight that
// rounds to nothing.
struct SeriesSummary {
  std::size_t steps = 0;
  std::size_t steps_from_zero_power = 0;
  double hours = 0.0;
  std::vector<double> farm_energy_MWh;
  std::vector<double> farm_rated_MW;  // N times the turbine's rated power
  double loss_energy_MWh = 0.0;
  double loss_change_MWh = 0.0;  // with the farms minus without them, over the solved steps
  double hours_V_low_base = 0.0;
  double hours_V_low_farm = 0.0;
  double hours_V_high_base = 0.0;
  double hours_V_high_farm = 0.0;
  // The worst bus of each of the four over its hours, and of all the hours
  // below (above) the band whatever their cause.
  Excursion worst_low_base, worst_low_farm, worst_high_base, worst_high_farm;
  Excursion worst_low, worst_high;
  double hours_farm_V_below = 0.0;  // any farm's bus
  double hours_farm_V_above = 0.0;
  double hours_unsolved = 0.0;
  double Q_farm_max_Mvar = 0.0;  // the largest reactive power all farms draw together, positive
  std::vector<int> bus_numbers;  // of the network, for the worst buses
  // Hours where generators are beyond their reactive limits (not held), and
  // the buses of those generators, by index.
  double hours_beyond_q_limits = 0.0;
  std::vector<bool> beyond_q_limits;

  SeriesSummary(const Plant& plant, double rated_kW);
  // `held`: whether the step is one the year holds, for the extremes.
  void add(const StepResult& step, double hours, const SeriesOptions& options, bool held = true);
  double energy_MWh() const;
  double capacity_factor(std::size_t farm) const;
};

// series.csv, written a row at a time as the steps are solved: its columns
// for the farms, and one row, the time, each farm's speed and results, the
// network's.  A step without an operating point keeps its time, its speeds
// and its status.
std::vector<std::string> series_columns(std::size_t farms);
TableRow series_row(const std::string& time, const std::vector<double>& speeds, const StepResult& step,
                    const Network& net);

// The quantity,value rows of a series' figures, which every summary.csv of
// the series holds after its own first rows.
std::vector<TableRow> summary_rows(const SeriesSummary& summary);
// summary.csv of a wind series: its steps and hours, the figures, the steps
// solved from zero power.
Table series_summary_table(const SeriesSummary& summary);

// The same figures for the console, a few lines.
void write_summary_text(std::ostream& out, const SeriesSummary& summary, const SeriesOptions& options);

// The one line of warning where generators were beyond their reactive limits
// in some hours (the limits not held), or nothing.
void write_reactive_limits_warning(std::ostream& err, const SeriesSummary& summary, const Plant& plant);

// A line "windflow-series: hint: ..." for each farm that delivered no energy
// where every step was solved: its wind gave no power at any of them.
void write_energy_hints(std::ostream& err, const SeriesSummary& summary, const Plant& plant, const PowerCurve& curve);

}  // namespace windflow
