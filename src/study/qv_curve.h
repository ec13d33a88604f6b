// The Q-V curve of the farm's bus: the reactive power that a fictitious
// source at the bus must supply to hold each voltage there, the farms at the
// strongest wind and their slips solved at each point.  Its lowest point is
// the bus's reactive margin: negative, the bus can lose that much reactive
// support before its voltage collapses; positive, it lacks that much even at
// the best voltage.
#pragma once

#include <vector>

#include "model/farm.h"
#include "model/network.h"
#include "solver/linear_solver.h"

namespace windflow {

// The voltages held: a grid of kQvStep from kQvLowest to kQvHighest, with
// more points where the curve ends inside it.
constexpr double kQvLowest = 0.5;
constexpr double kQvHighest = 1.2;
constexpr double kQvStep = 0.01;

struct QvPoint {
  double V = 0.0;  // p.u., held at the first farm's bus
  double Q = 0.0;  // p.u., supplied into the bus by the source
};

struct QvCurve {
  std::vector<QvPoint> points;  // by rising V; empty where the bus is the slack bus or no voltage holds
  bool has_margin = false;
  QvPoint margin;  // the lowest point, located between the grid's points
};

// The curve at the first farm's bus, every farm at its power at the
// strongest wind.  With `walks` 2 the walk up from the first point goes in a
// thread of its own beside the walk down (`solvers` must then be safe to call
// from both), the curve the same to the bit.
QvCurve qv_curve(const std::vector<WindFarm>& farms, const Network& net, const LinearSolverFactory& solvers,
                 int walks);

}  // namespace windflow
