// The Q-V curve of the farm's bus: the reactive power that a fictitious
// source at the bus (a synchronous condenser of no limit) must supply to hold
// each voltage there, the farms at the strongest wind and their slips solved
// at each point, and with the reactive limits the other generators held
// within theirs.  Its lowest point is the bus's reactive margin: negative,
// the bus can lose that much reactive support before the curve's bottom;
// positive, it lacks that much even at the best voltage.
//
// The bottom is either the network's or the machines': the curve ends where
// the voltage falls below the machines' pull-out voltage (below it no slip
// delivers their power: V^2 / (2 Xk) < Pm), and where the network's own
// curve (the source's power with the machines' reactive draw left out: what
// the network alone asks to hold the voltage, the farms' active power
// delivered) still falls as the voltage falls there, the pull-out ends the
// curve before the network's bottom.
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

// What bounds the margin: the network's own curve has its bottom above the
// curve's low end, or it still falls where the machines' pull-out ends the curve.
enum class QvBound { kNetwork, kPullOut };

struct QvCurve {
  std::vector<QvPoint> points;  // by rising V; empty where the bus is the slack bus or no voltage holds
  bool has_margin = false;
  QvPoint margin;  // the lowest point, located between the grid's points
  QvBound limited_by = QvBound::kNetwork;
  // The first farm's pull-out voltage at the strongest wind, sqrt(2 Pm Xk):
  // a constant of its machine.
  double V_pull_out = 0.0;
};

// The curve at the first farm's bus, every farm at its power at the
// strongest wind; with q_limits, the other PV buses' generators within their
// reactive limits at each point (study/reactive_limits.h).  With `walks` 2
// the walk up from the first point goes in a thread of its own beside the
// walk down (`solvers` must then be safe to call from both), the curve the
// same to the bit.
QvCurve qv_curve(const std::vector<WindFarm>& farms, const Network& net, const LinearSolverFactory& solvers,
                 int walks, bool q_limits = false);

const char* qv_bound_name(QvBound bound);

}  // namespace windflow
