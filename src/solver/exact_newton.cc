#include "solver/exact_newton.h"

#include <cmath>
#include <utility>

namespace windflow {
namespace {

constexpr int kMaxStepHalvings = 40;

}  // namespace

ExactNewton::ExactNewton(FlowEquations& equations, const LinearSolverFactory& solvers)
    : eq_(equations),
      J_(equations.jacobian_pattern()),
      lu_(solvers(equations.order())),
      F_(equations.order(), 0.0),
      F_trial_(equations.order(), 0.0),
      dx_(equations.order(), 0.0) {}

ExactResult ExactNewton::solve(FlowState& x, double lambda) {
  StepLog quiet;
  return solve(x, lambda, quiet);
}

ExactResult ExactNewton::solve(FlowState& x, double lambda, StepLog& log, int min_iterations) {
  ExactResult result;
  factored_ = false;
  double largest = eq_.residual(x, lambda, F_);
  log.begin();
  lambda_ = lambda;
  auto within = [&] { return eq_.within_tolerance(F_, largest, kExactTolerance); };
  // Where a row is held only to its rounding (the ends of a branch of tiny
  // impedance) and the mismatch is within the tolerance only by that, one
  // step more, so that the solution lies at that rounding rather than
  // anywhere inside it.
  bool polished = false;
  auto solved = [&] { return within() && (polished || !(std::fabs(largest) > kExactTolerance)); };
  while (std::isfinite(largest) && (!solved() || result.iterations < min_iterations) &&
         result.iterations < kExactMaxIterations) {
    eq_.jacobian(x, lambda, J_);
    for (std::size_t k = 0; k < dx_.size(); ++k) dx_[k] = -F_[k];
    factored_ = lu_->factor(J_);
    ++factorisations_;
    if (!factored_ || !lu_->solve(dx_)) break;
    // Cut the step back until the mismatch falls.
    const double before = eq_.mismatch_norm2(F_, kExactTolerance);
    const bool polishing = within() && std::fabs(largest) > kExactTolerance;
    double step = 1.0;
    double trial_largest = 0.0;
    bool fell = false;
    for (int halving = 0; halving <= kMaxStepHalvings; ++halving, step /= 2) {
      trial_ = x;
      eq_.apply(trial_, dx_, step);
      trial_largest = eq_.residual(trial_, lambda, F_trial_);
      // A confirming step from a solved point need not lower its rounding noise.
      const bool confirming = result.iterations < min_iterations && solved();
      if (std::isfinite(trial_largest) &&
          (eq_.mismatch_norm2(F_trial_, kExactTolerance) < before || confirming || polishing)) {
        fell = true;
        break;
      }
    }
    if (!fell) break;
    if (polishing) {
      polished = true;
      // A step out of the rounding leaves the solution where it was.
      if (!eq_.within_tolerance(F_trial_, trial_largest, kExactTolerance)) break;
    }
    std::swap(x, trial_);
    F_.swap(F_trial_);
    ++result.iterations;
    log.iteration(result.iterations, x.slip.empty() ? 0.0 : x.slip[0], largest);
    largest = trial_largest;
  }
  result.largest = largest;
  result.converged = std::isfinite(largest) && within();
  return result;
}

bool ExactNewton::factor_at(const FlowState& x, double lambda) {
  eq_.jacobian(x, lambda, J_);
  factored_ = lu_->factor(J_);
  ++factorisations_;
  lambda_ = lambda;
  return factored_;
}

bool ExactNewton::solve_with_last_jacobian(const FlowState& x, std::vector<double>& b) {
  if (!factored_) {
    eq_.jacobian(x, lambda_, J_);
    factored_ = lu_->factor(J_);
    ++factorisations_;
  }
  return factored_ && lu_->solve(b);
}

bool ExactNewton::solve_columns_with_last_jacobian(const FlowState& x, std::vector<double>& B, int count) {
  if (!factored_) {
    eq_.jacobian(x, lambda_, J_);
    factored_ = lu_->factor(J_);
    ++factorisations_;
  }
  return factored_ && lu_->solve_columns(B, count);
}

}  // namespace windflow
