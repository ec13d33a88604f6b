// windflow's joint iteration: bus angles, PQ voltages and the generators'
// slip corrected together, in one linear solve per step.  It is not Newton's
// method: its voltage step divides the relative correction by V and its slip
// row is the slope of F = -(1 - s) Pe, not of the slip mismatch Pe - Pm, so
// it converges linearly.  Every operation and its order are those of the
// program's report, so that each printed digit comes out the same.
#pragma once

#include <vector>

#include "iteration/iteration_log.h"
#include "iteration/unknown_layout.h"
#include "model/farm.h"
#include "model/network.h"
#include "network/admittance.h"
#include "solver/dense_matrix.h"
#include "solver/injections.h"

namespace windflow {

// Convergence: the largest network mismatch before a correction.
constexpr double kJointTolerance = 1e-5;

// A valid network converges linearly here and takes up to a few hundred
// iterations; a case that has not converged after this many never will, and
// still ends in milliseconds.
constexpr int kJointMaxIterations = 1000;

// The generators start slightly above synchronous speed, generating.
constexpr double kStartSlip = -0.0004;

// What the iteration works in, sized once from the network, so that the
// iteration allocates nothing.
struct JointWorkspace {
  JointWorkspace(const Network& net, const Admittance& Y);

  UnknownLayout at;
  std::vector<double> V;       // the state: every bus
  std::vector<double> theta;
  std::vector<double> Pspec;   // specified injections: buses 0..n-2
  std::vector<double> Qspec;   // PQ buses 0..m-1
  std::vector<double> dx;      // mismatches in, corrections out, laid out as `at`
  Matrix J;                    // order n+m
  Injections injections;
};

// Fills ws.dx with the specified injections minus the injections of
// ws.injections (updated at the state) and the slip row Pe - Pm.  Returns the
// network mismatch of largest magnitude, with its sign; the slip row takes no
// part in it.
double power_mismatch(JointWorkspace& ws, double Pe, double Pm);

// Sets every entry of ws.J at the state of ws.injections.  The network blocks
// are the derivatives of the mismatches by the angles and, as relative
// changes, the PQ voltages; at the wind bus w they include the generators'
// powers at (Vw, s), and the last row is the slope of F = -(1 - s) Pe.
void form_jacobian(const WindFarm& farm, int w, double Vw, double s, JointWorkspace& ws);

// Solves from the network's voltages and angles and kStartSlip, telling `log`
// of every step.  The wind bus injects the generators' powers alone (its load
// takes no part).  A value that is not finite, or max_iterations without
// convergence, ends it with log.failed().  The result's point holds the
// state, the slip and, at the wind bus, the generators' powers of the last
// iteration; the PV and slack buses' powers are complete_bus_powers's.
PowerFlowResult solve_by_joint_iteration(const Network& net, const WindFarm& farm, double Pm, JointWorkspace& ws,
                                         IterationLog& log, int max_iterations = kJointMaxIterations);

}  // namespace windflow
