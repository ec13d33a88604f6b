// Whether a solution of the flow equations at a fixed lambda lies on the
// farms' stable branch, tested at the solution alone instead of following
// the branch to it: a series of steps, each from the point before.
//
// On the stable branch, reached continuously from the farms at zero power,
//   - every farm's slip lies on its machine's stable side: at or above its
//     critical slip, and below 0 where the farm generates;
//   - every generating farm's slip falls as lambda rises: dx/dlambda =
//     -J^-1 dF/dlambda, dF/dlambda being -Pm in the farms' rows; past the
//     nose (or, with one farm, past a fold of the network alone) it rises;
//   - the network with each machine held at its slip has not folded: the
//     sign of its Jacobian's determinant is that of the branch's start.
// A fold of the network and the nose both passed leave the slips falling:
// only the last test tells that point from the branch's.
#pragma once

#include <vector>

#include "solver/exact_newton.h"
#include "solver/farm_block.h"
#include "solver/flow_equations.h"

namespace windflow {

class StableSide {
 public:
  // The farms as the equations hold them, their powers as set at each test.
  explicit StableSide(FlowEquations& equations);

  bool slips_stable(const FlowState& x) const;

  // The farms' columns of J^-1 from Newton's last factorisation (of the
  // Jacobian at or near x), one solve a farm: u_k = J^-1 e_k, e_k the unit
  // of farm k's row, whose F is Pe - Pm, is the state's change per unit of
  // farm k's mechanical power, dx/dPm_k.  The two tests below read them.
  bool read_columns(ExactNewton& newton, const FlowState& x);
  // The same columns, solved already (solver/farm_block.h holds them).
  void read_columns(const FarmBlockSolver& block);
  const std::vector<double>& column(int farm) const { return columns_[farm]; }
  // Every generating farm's slip falls as lambda rises: the slip's row of
  // dx/dlambda = sum_k Pm_k u_k is negative.
  bool slips_fall() const;
  // The sign of the determinant of the network's Jacobian at fixed slips
  // (the flow equations' network_jacobian) from the whole Jacobian J of the
  // factorisation the columns were read from: with the slips' rows and
  // columns last,
  //   det J = det J_network * det S,
  // S the slips' Schur complement, whose inverse is the slips' block of
  // J^-1, the columns' slip rows.  0 where either is singular.
  int network_sign(const ExactNewton& newton) const;

  // Both from Newton's last factorisation, near x.
  bool slips_fall(ExactNewton& newton, const FlowState& x) { return read_columns(newton, x) && slips_fall(); }
  int network_sign(ExactNewton& newton, const FlowState& x) {
    return read_columns(newton, x) ? network_sign(newton) : 0;
  }

 private:
  FlowEquations& eq_;
  std::vector<double> critical_;  // each farm's critical slip
  std::vector<std::vector<double>> columns_;
};

}  // namespace windflow
