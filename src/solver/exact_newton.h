// A true Newton method on the network with the wind farm: the exact Jacobian
// of the power balance of every bus (and, with the slip free, of the
// generators' balance Pe = Pm), quadratic convergence, and a step cut back
// where a full step would raise the mismatch.  The studies solve with it, and
// windflow falls back on it where its own iteration ends without a result.
#pragma once

#include <vector>

#include "input/network_file.h"
#include "input/records.h"
#include "network/admittance.h"
#include "network/matrix.h"
#include "solver/iteration_log.h"
#include "solver/workspace.h"

namespace windflow {

// Every row of a solution is within this: far below any printed digit.
constexpr double kExactTolerance = 1e-10;
constexpr int kExactMaxIterations = 60;

struct ExactResult {
  bool converged = false;
  int iterations = 0;
  double largest = 0.0;  // largest row of the final state, by magnitude
};

class ExactNewton {
 public:
  // The wind bus is farm.bus; its own load takes no part, as in windflow.
  ExactNewton(const Network& net, const Admittance& Y, const WindFarm& farm);

  // The slip held at s: the generators are the admittance their equations give
  // at s.  `buses` hold the start and, on return, the state, with the wind
  // bus's Pg, Qg the generators' powers.
  ExactResult solve_fixed_slip(std::vector<Bus>& buses, double s);

  // The slip free, with the generators' balance Pe(Vw, s) = Pm as its
  // equation; `s` holds the start and the result.  Each step is told to `log`
  // with the slip after it and the largest row before it.
  ExactResult solve_with_slip(std::vector<Bus>& buses, double& s, double Pm, IterationLog& log);

  // The rows at a state: P and Q of the buses (computed minus specified), and
  // with the slip free Pe - Pm last.  Laid out as UnknownLayout; returns the
  // largest by magnitude.
  double mismatch(const std::vector<Bus>& buses, double s, bool slip_free, double Pm, std::vector<double>& F);

  // The Jacobian of those rows at a state, by the angles, the PQ voltages (as
  // they are, not relative) and, with the slip free, the slip.
  void jacobian(const std::vector<Bus>& buses, double s, bool slip_free, Matrix& J);

  const UnknownLayout& layout() const { return at_; }
  const WindFarm& farm() const { return farm_; }

 private:
  ExactResult solve(std::vector<Bus>& buses, double& s, bool slip_free, double Pm, IterationLog& log);
  void computed_powers(const std::vector<Bus>& buses);
  void apply(std::vector<Bus>& buses, double& s, bool slip_free, double step) const;

  const Admittance& Y_;
  WindFarm farm_;
  UnknownLayout at_;
  AngleTable angles_;
  std::vector<double> P_;  // computed injections at the last state
  std::vector<double> Q_;
  std::vector<double> F_;
  std::vector<double> F_trial_;
  std::vector<double> dx_;
  Matrix J_;
  std::vector<Bus> trial_;
};

}  // namespace windflow
