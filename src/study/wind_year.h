// A year of wind as it happens.  At each step a farm whose wind gives its
// turbines power is connected; below cut-in and above cut-out, where the
// power curve gives nothing, its machines are disconnected and its capacitor
// with them (connected_plant, study/plant_input.h).  Each set of connected
// farms is a network of its own, solved step after step by its own
// SeriesStepper (study/series.h) from the last step it solved; with every
// farm disconnected it is the network without the farms, solved once.
// Every step is measured against that network: the change of the losses and
// the buses outside the voltage band that the farms put there.  With the
// reactive limits, each step's point is then held at the generators' limits
// as windflow-flow holds it (study/reactive_limits.h).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "study/network_limits.h"
#include "study/plant_input.h"
#include "study/power_curve.h"
#include "study/series.h"
#include "study/wind_file.h"

namespace windflow {

class WindYear {
 public:
  // Solves the network without the farms, then with every farm connected at
  // zero power; throws the no-solution Error where either has no solution.
  // The plant must outlive the year.
  WindYear(const Plant& plant, const SeriesOptions& options);
  ~WindYear();
  WindYear(const WindYear&) = delete;
  WindYear& operator=(const WindYear&) = delete;

  // The step with farm k's mechanical power Pm[k] (per unit).
  const StepResult& step(const std::vector<double>& Pm);
  // Every farm at zero power: disconnected, or idle where always connected.
  const StepResult& idle() const { return idle_; }
  // The network without the farms.
  const StepResult& without_farms() const { return without_; }
  const Plant& plant() const { return plant_; }

 private:
  struct Connected;
  // The set of farms `which`, made at its first step; where it has no state
  // at zero power its steps are not solved, or where `required` the
  // no-solution Error is thrown.
  Connected& connected(const std::vector<bool>& which, bool required = false);
  StepResult solve(Connected& set, const std::vector<double>& Pm);
  void measure(const FlowState& x, StepResult& r) const;

  const Plant& plant_;
  SeriesOptions options_;
  Network without_net_;                   // the network without the farms
  FlowState without_x_;
  std::unique_ptr<NetworkLimits> limits_;  // about its state: the farms may make no bus worse
  StepResult without_;
  StepResult idle_;
  std::map<std::vector<bool>, std::unique_ptr<Connected>> sets_;
  StepResult result_;
};

// What the plot of a series needs, for every solved step in order.
struct SeriesTrace {
  std::string title;      // the network and its farms
  std::size_t steps = 0;  // solved or not
  double step_hours = 1.0;
  std::vector<float> P_MW;  // all farms together
  std::vector<std::vector<float>> farm_P_MW;  // by farm
  std::vector<float> loss_MW;
  std::vector<std::vector<float>> farm_V;  // by farm, p.u.
};

struct SeriesRun {
  SeriesSummary summary;
  SeriesTrace trace;
};

// Told the steps done and the steps in all, now and then.
using StepProgress = std::function<void(std::size_t done, std::size_t total)>;

// Told each row of series.csv (of series_columns) as its step is solved.
using SeriesRowSink = std::function<void(TableRow&& row)>;

// Every step of the wind series, farm k's mechanical power N_k times the
// curve's at its speed; series.csv's rows go to `rows` as they are solved.
SeriesRun run_series(WindYear& year, const PowerCurve& curve, const WindSeries& wind, const SeriesOptions& options,
                     const SeriesRowSink& rows, const StepProgress& progress);
// The same, series.csv written to `csv`: its header, then each row.
SeriesRun run_series(WindYear& year, const PowerCurve& curve, const WindSeries& wind, const SeriesOptions& options,
                     std::ostream& csv, const StepProgress& progress);

}  // namespace windflow
