// Solves with the Jacobian of a point x_f that Newton holds factorised, the
// farms' own entries brought to a nearby state x.  A machine's slopes change
// with its slip far faster than the network's entries with the angles and
// voltages (the rotor's R2/s), so a chord of J_f alone contracts at the
// farms' pace; with their block at x it contracts at the network's.
//
// The farms' entries (FlowEquations::farm_slopes) lie in the rows R (each
// farm's bus rows and its own) and the columns C (its bus's voltage, its
// slip); their change from x_f to x, D (|R| x |C|), makes
//   J = J_f + E_R D E_C',
// whose inverse is, by the Woodbury identity,
//   J^-1 b = y - W D K^-1 y_C,   y = J_f^-1 b,   K = I + W_C D,
// W = J_f^-1 E_R (a solve a row, once a factorisation), W_C its rows C.
#pragma once

#include <vector>

#include "solver/dense_matrix.h"
#include "solver/exact_newton.h"
#include "solver/flow_equations.h"

namespace windflow {

class FarmBlockSolver {
 public:
  explicit FarmBlockSolver(FlowEquations& equations);

  // After newton's factorisation at xf (lambda 1): W and the entries at xf.
  bool read_factorisation(ExactNewton& newton, const FlowState& xf);
  // Whether the factorisation newton holds is still the one read.
  bool is_current(const ExactNewton& newton) const { return factorisation_read_ == newton.factorisations(); }

  // b := J^-1 b, J the Jacobian of the factorisation read with the farms' entries
  // at x; false where K is singular or newton's solve fails.
  bool solve(ExactNewton& newton, const FlowState& x, std::vector<double>& b);

  // J_f^-1 e_row for a row of R (every farm's own row among them), from
  // the last read_factorisation; nullptr for another row.
  const double* inverse_column(int row) const;

 private:
  FlowEquations& eq_;
  std::vector<int> rows_;     // R
  std::vector<int> columns_;  // C
  std::vector<int> entry_row_;  // by entry, its place in R and in C
  std::vector<int> entry_column_;
  std::vector<FlowEquations::Entry> entries_at_xf_;
  std::vector<FlowEquations::Entry> now_;
  std::vector<double> W_;  // the columns J_f^-1 e_r, r in R, one after the other
  std::vector<double> D_;  // |R| x |C|, by rows
  Matrix K_;  // |C| x |C|
  std::vector<double> z_;
  int factorisation_read_ = -1;
};

}  // namespace windflow
