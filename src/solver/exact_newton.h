// A true Newton method on the network with the wind farm: the exact Jacobian
// of the power balance of every bus (and, with the slip free, of the
// generators' balance Pe = Pm), quadratic convergence, and a step cut back
// where a full step would raise the mismatch.  The studies solve with it, and
// windflow falls back on it where its joint iteration ends without a result.
#pragma once

#include <vector>

#include "model/farm.h"
#include "model/network.h"
#include "network/admittance.h"
#include "network/matrix.h"
#include "solver/injections.h"
#include "solver/iteration_log.h"
#include "solver/layout.h"

namespace windflow {

// Every row of a solution is within this: far below any printed digit.
constexpr double kExactTolerance = 1e-10;
constexpr int kExactMaxIterations = 60;

// The voltages and angles of every bus.
struct State {
  std::vector<double> V;
  std::vector<double> theta;
};

// The network's own voltages and angles: the set values, and the starting
// values of the PQ buses.
State state_of(const Network& net);

struct ExactResult {
  bool converged = false;
  int iterations = 0;
  double largest = 0.0;  // largest row of the final state, by magnitude
  double Pe = 0.0;       // the generators' powers at the final state
  double Qe = 0.0;
};

class ExactNewton {
 public:
  // The wind bus is farm.bus; its own load takes no part, as in windflow.
  ExactNewton(const Network& net, const Admittance& Y, const WindFarm& farm);

  // The slip held at s: the generators are the admittance their equations give
  // at s.  `state` holds the start and, on return, the state.
  ExactResult solve_fixed_slip(State& state, double s);

  // The slip free, with the generators' balance Pe(Vw, s) = Pm as its
  // equation; `s` holds the start and the result.  Each step is told to `log`
  // with the slip after it and the largest row before it.
  ExactResult solve_with_slip(State& state, double& s, double Pm, IterationLog& log);

  // The rows at a state: P and Q of the buses (computed minus specified), and
  // with the slip free Pe - Pm last.  Laid out as layout(); returns the
  // largest by magnitude.
  double mismatch(const State& state, double s, bool slip_free, double Pm, std::vector<double>& F);

  // The Jacobian of those rows at a state, by the angles, the PQ voltages (as
  // they are, not relative) and, with the slip free, the slip.
  void jacobian(const State& state, double s, bool slip_free, Matrix& J);

  const UnknownLayout& layout() const { return at_; }
  const WindFarm& farm() const { return farm_; }
  int wind_bus() const { return w_; }

 private:
  ExactResult solve(State& state, double& s, bool slip_free, double Pm, IterationLog& log);
  void apply(State& state, double& s, bool slip_free, double step) const;

  const Admittance& Y_;
  WindFarm farm_;
  int w_;  // the wind bus's index
  UnknownLayout at_;
  std::vector<double> P_spec_;  // generation minus load: buses 0..n-2
  std::vector<double> Q_spec_;  // PQ buses 0..m-1
  Injections injections_;
  std::vector<double> F_;
  std::vector<double> F_trial_;
  std::vector<double> dx_;
  Matrix J_;
  State trial_;
};

}  // namespace windflow
