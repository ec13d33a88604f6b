// The largest whole farm within a limit of the network (its voltage band, its
// branches' ratings) as the farm at one bus grows: the first crossing of the
// limit along the trace of the farm's size, located on whole turbines.
//
// The trace's points and every farm solved on the way are kept, sorted by
// size, so that the search for one limit starts from what the search for
// another has found.  Between two known points the state is the curve
// through them (a cubic in the size with their slopes dx/dN, or the line
// between them where a slope is not known): the crossing is first found on
// that curve, which costs no solve, and only the whole farms beside it are
// solved, each from the curve.
#pragma once

#include <functional>
#include <vector>

#include "solver/continuation.h"
#include "solver/flow_equations.h"

namespace windflow {

// How far a state is beyond a limit: > 0 beyond it.
using Excess = std::function<double(const FlowState&)>;

// A part of the trace: the equations its points' slopes are laid out in,
// from the size where it begins (a trace whose equations change at a
// reactive limit's switch has several, study/limited_branch.h).
struct SizePart {
  const FlowEquations* equations = nullptr;
  double from = 0.0;
};

// The farm of `size` turbines solved from x (in place) in the part's
// equations, with dx/dN there in `slope` (laid out as their unknowns; empty
// where not known); false where the solve does not converge.
using SolveSize = std::function<bool(int part, double size, FlowState& x, std::vector<double>& slope)>;

class SizeLimits {
 public:
  // `path` is the trace of the first farm's size (equations of
  // Scaling::kFarmSize) from 0 turbines to the end of its stable branch,
  // whose whole part is N_max, each point in the part `path_parts` gives
  // (all in the first where it is empty).  A size belongs to the last part
  // that begins below it.  The equations must outlive this.
  SizeLimits(std::vector<SizePart> parts, SolveSize solve, const std::vector<BranchPoint>& path,
             const std::vector<int>& path_parts, int N_max);

  // The largest whole farm at or below the first crossing of `excess` above
  // 0 along the trace, or N_max where the trace stays within it.
  int largest_within(const Excess& excess);

  // The state of the farm of `size` turbines (at most N_max): a farm solved
  // on the way, else solved from the known points beside it; false where it
  // does not converge.
  bool farm_of(int size, FlowState& x);

  int farms_solved() const { return farms_solved_; }

 private:
  struct Known {
    double size = 0.0;
    FlowState x;
    std::vector<double> dx;  // dx/dN, laid out as the unknowns; empty where not known
    bool on_trace = false;   // a point of the trace (else a whole farm solved here)
    int part = 0;
  };

  // The farm of `size` turbines between the known points lo and hi, or false
  // where Newton does not converge from there.
  bool solve_between(const Known& lo, const Known& hi, double size, Known& solved);
  FlowState start_between(const Known& lo, const Known& hi, double size) const;
  double crossing_between(const Known& lo, const Known& hi, double e_lo, double e_hi, const Excess& excess) const;
  void keep(Known point);
  int part_of(double size) const;

  std::vector<SizePart> parts_;
  SolveSize solve_;
  int N_max_;
  std::vector<Known> known_;  // by size, the trace's stable points and each farm solved
  int farms_solved_ = 0;
};

}  // namespace windflow
