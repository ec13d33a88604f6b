// Newton's method on the flow equations (solver/flow_equations.h) at a fixed
// share lambda of the farms' mechanical power: the exact Jacobian, quadratic
// convergence, and a step cut back where a full step would raise the
// mismatch.  Every row of a solution is within kExactTolerance.
#pragma once

#include <memory>
#include <vector>

#include "solver/flow_equations.h"
#include "solver/linear_solver.h"
#include "solver/step_log.h"

namespace windflow {

// Far below any printed digit.
constexpr double kExactTolerance = 1e-10;
constexpr int kExactMaxIterations = 60;

struct ExactResult {
  bool converged = false;
  int iterations = 0;
  double largest = 0.0;  // largest row of the final state, by magnitude
};

class ExactNewton {
 public:
  // The solver factorises the Jacobian; both must outlive this.
  ExactNewton(FlowEquations& equations, const LinearSolverFactory& solvers);

  // From x, updated in place.  Each step is told to `log` with the first
  // farm's slip after it and the largest row before it.  At least
  // `min_iterations` steps are taken, so that a log of a point already
  // solved still shows the step that confirms it.
  ExactResult solve(FlowState& x, double lambda, StepLog& log, int min_iterations = 0);
  ExactResult solve(FlowState& x, double lambda);

  // Solves J d = b with the Jacobian of the last step of the last solve (near
  // its solution, close enough for a tangent), or of x where that solve took
  // no step.
  bool solve_with_last_jacobian(const FlowState& x, std::vector<double>& b);
  // The same for `count` right-hand sides one after the other in B.
  bool solve_columns_with_last_jacobian(const FlowState& x, std::vector<double>& B, int count);

  // Factorises the Jacobian at x, for solve_with_last_jacobian (the next
  // solve factorises its own).
  bool factor_at(const FlowState& x, double lambda);
  // The sign of the determinant of the last factorisation.
  int determinant_sign() const { return lu_->determinant_sign(); }

  FlowEquations& equations() { return eq_; }
  int factorisations() const { return factorisations_; }  // over every solve
  int pivot_choices() const { return lu_->pivot_choices(); }  // solver/linear_solver.h

 private:
  FlowEquations& eq_;
  SparseMatrix J_;
  std::unique_ptr<LinearSolver> lu_;
  bool factored_ = false;  // lu_ holds a factorisation from the last solve
  double lambda_ = 0.0;    // the last solve's
  int factorisations_ = 0;
  std::vector<double> F_;
  std::vector<double> F_trial_;
  std::vector<double> dx_;
  FlowState trial_;
};

}  // namespace windflow
