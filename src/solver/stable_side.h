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
#include "solver/flow_equations.h"

namespace windflow {

class StableSide {
 public:
  // The farms as the equations hold them, their powers as set at each test.
  explicit StableSide(FlowEquations& equations);

  bool slips_stable(const FlowState& x) const;
  // From the Jacobian of Newton's last factorisation, near x.
  bool slips_fall(ExactNewton& newton, const FlowState& x);
  // The sign of the determinant of the network's Jacobian at fixed slips
  // (the flow equations' network_jacobian), from Newton's last factorisation
  // of the whole Jacobian J: with the slips' rows and columns last,
  //   det J = det J_network * det S,
  // S the slips' Schur complement, whose inverse is the slips' block of
  // J^-1 (one solve a farm).  0 where either is singular.
  int network_sign(ExactNewton& newton, const FlowState& x);

 private:
  FlowEquations& eq_;
  std::vector<double> critical_;  // each farm's critical slip
  std::vector<double> column_;
};

}  // namespace windflow
