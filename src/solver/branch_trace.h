// The continuation engine: what every trace of a stable branch is made of,
// whichever unknown it takes as its parameter.
//
// A point of a branch is a state with its lambda and the unit tangent there.
// Its neighbours are found with the bordered system: the Jacobian with
// lambda as one more unknown (the last column) and one more row, which fixes
// the parameter.  Pseudo-arclength continuation (solver/continuation.h) puts
// the tangent of the point before in that row, the plane normal to it; the
// trace in local parameters (solver/one_farm_branch.h) a single 1 at the
// unknown it holds.  Either way the corrector is Newton on the rows and the
// bordered row, or a chord with a factorisation held; the steps grow and are
// cut by one rule; the events of the branch (its nose, a fold of the
// network, a monitored quantity crossing 0) are located by one false
// position.
//
// The trace measures with a weighted norm: a slip counts in units of its
// machine's critical slip, lambda in units of its own scale, so that slips,
// voltages and angles move alike.
#pragma once

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "solver/flow_equations.h"
#include "solver/linear_solver.h"

namespace windflow {

// A corrector that has not converged in this many steps is off the branch.
constexpr int kCorrectorIterations = 8;
constexpr double kCorrectorTolerance = 1e-10;
// The chord corrector: at most this many corrections, each cutting the
// squared mismatch to this share at least.  A chord closes in linearly, not
// quadratically as Newton whose last step lands far inside
// kCorrectorTolerance: it goes on to this one.
constexpr int kChordIterations = 8;
constexpr double kChordContraction = 0.25;
constexpr double kChordTolerance = 1e-11;
// Newton's corrections reuse a factorisation while each cuts the mismatch to
// this share of the one before (BranchTrace::Newton::reuse).
constexpr double kReusedContraction = 0.1;
// A step whose corrector moved less than this part of it is near enough its
// predictor to continue the branch it came from.
constexpr double kLargestCorrection = 0.2;
// A corrector that took more iterations than this does not let the step grow.
constexpr int kEasyCorrector = 3;
// Steps shrink down to this part of the first before the trace gives up.
constexpr double kSmallestStep = 1e-9;
// A fold and a nose located within this part of the step are one point.
constexpr double kSameEvent = 1e-6;
// One farm's slip leads the branch once its part of the unit tangent is this
// (in units of the machine's critical slip).
constexpr double kSlipLeads = 0.1;
// A step towards an end foretold by the last points goes at most this far
// past it, so that the end is bracketed closely.
constexpr double kPastForetold = 1.5;

// A point of a trace: the state, lambda, and the tangent there.
struct TracePoint {
  FlowState x;
  double lambda = 0.0;
  std::vector<double> t;  // d(unknowns, lambda)/ds, laid out as the unknowns and lambda last
  // With one unknown held (solver/one_farm_branch.h): the sign of the
  // determinant of the network at fixed slip, which turns where it folds; a
  // function with that sign, smooth along the trace while `held_unknown` is
  // held (-1 along the pseudo-arclength).
  int network = 0;
  double fold = 0.0;
  int held_unknown = -1;
};

// The bordered system: the Jacobian of the flow equations in their own
// pattern, lambda's column in `lambda_rows` (where the equations have it,
// where that is empty), and a last row whose entries lie in `row_columns`
// (every column where that is empty).
class BorderedSystem {
 public:
  BorderedSystem(const FlowEquations& equations, const LinearSolverFactory& solvers,
                 std::vector<int> row_columns = {}, std::vector<int> lambda_rows = {});

  // The matrix at (x, lambda) with `row` (one weight per unknown and one for
  // lambda; only those of row_columns are read) as the last row.
  void fill(FlowEquations& equations, const FlowState& x, double lambda, const std::vector<double>& row);
  bool factor();  // false where singular; it then solves nothing
  bool solve(std::vector<double>& b) const { return factored_ && lu_->solve(b); }
  int determinant_sign() const { return lu_->determinant_sign(); }
  const SparseMatrix& matrix() const { return M_; }
  const std::vector<int>& row_columns() const { return row_columns_; }

 private:
  SparseMatrix M_;
  std::vector<int> place_;          // each Jacobian slot's slot in M_
  std::vector<int> lambda_rows_;    // the rows of lambda's column
  std::vector<int> lambda_slots_;   // their slots in M_
  std::vector<int> row_columns_;    // the columns of the last row's entries
  std::vector<int> row_slots_;      // their slots in M_
  std::unique_ptr<LinearSolver> lu_;
  bool factored_ = false;
};

// The next step from how close the last came to the limits of a step: its
// corrector's move and its tangent's turn, each as the share of its largest
// allowed (`share`, -1 where the corrector failed), the share growing with
// the step to the power 1 / `exponent` (exponent 1 for a predictor along the
// tangent; 1/2 for one that bends as the branch does, whose corrector moves
// as h^3).  Without `adaptive`, steps double after an easy corrector (of at
// most `easy` iterations) and halve where they fail.
struct StepControl {
  bool adaptive = true;
  double aimed = 0.85;  // the share of the limits the next step aims at
  int easy = kEasyCorrector;
  static constexpr double kMostGrowth = 4.0;
  static constexpr double kLeastCut = 0.7;
  static constexpr double kMostCut = 0.2;

  // A step that failed: cut to what would have met the aim (at least to
  // kLeastCut, at most to kMostCut), or halved where nothing was measured.
  double cut(double h, double share, double exponent = 1.0) const;
  // A step that succeeded: grown to meet the aim, at most kMostGrowth times,
  // and not at all after a hard corrector or a cut.
  double grown(double h, double share, int iterations, bool just_cut, double exponent = 1.0) const;
};

// The trace's own measure, the corrector and what both kinds of trace share.
class BranchTrace {
 public:
  explicit BranchTrace(FlowEquations& equations);

  FlowEquations& equations() { return eq_; }
  int N() const { return N_; }  // unknowns; lambda is N()
  double weight(int k) const { return weight_[k]; }
  int factorisations() const { return factorisations_; }

  // lambda in units of its own scale (a farm's size in units of its N), or of
  // its value where it has grown beyond it, so that far out along lambda the
  // branch's turn at its end stays a turn of a few steps.
  void set_lambda_weight(double lambda);
  double dot(const std::vector<double>& a, const std::vector<double>& b) const;
  // The tangent made a unit in the present measure; returns its norm before.
  double renormalise(std::vector<double>& t) const;
  // |t_k| in the measure.
  double share(const std::vector<double>& t, int k) const { return std::fabs(t[k]) * std::sqrt(weight_[k]); }

  // z + h dz, dz laid out as the unknowns and lambda last.
  void advance(TracePoint& p, const std::vector<double>& dz, double h) const;
  // p - (x, lambda), laid out as the unknowns and lambda last.
  std::vector<double> difference(const TracePoint& p, const FlowState& x, double lambda) const;
  double value(const TracePoint& p, int k) const;
  void set_value(TracePoint& p, int k, double v) const;
  // dx/dlambda from a tangent that rises in lambda, else nothing.
  std::vector<double> per_lambda(const std::vector<double>& t) const;

  // The predictor from p by h along its tangent; where the point before p is
  // given (h_before behind it) bent as the branch bends: the quadratic
  // through the two points with p's tangent, brought back onto the plane
  // normal to that tangent.
  TracePoint predicted(const TracePoint& p, double h, const TracePoint* before, double h_before) const;

  // Newton on the rows and the bordered `row` from z onto the branch, each
  // correction dz keeping row . dz = 0 (with `held_unknown` >= 0, that unknown's part
  // set to 0 exactly).  False where it does not converge in `most` steps or
  // a step does not lower the mismatch; with `damped` a step is instead cut
  // back until it does.  With `settled`, a start already within the
  // tolerance is a solution: the step that confirms it need not lower its
  // rounding noise.  With `reuse` (not `damped`), a correction reuses the
  // last factorisation while the one before it cut the mismatch to
  // kReusedContraction or less (a chord; one that does not lower the
  // mismatch is taken again with a new factorisation), at most
  // kChordIterations in a row: Newton from a predictor cuts the mismatch by
  // about the predictor's error, and the chord of its first factorisation
  // goes on at about that rate.  `most` counts the factorisations.
  // *iterations: the corrections made; *last_step: the distance moved since
  // the system's last factorisation (the sum of the corrections' sizes).
  struct Newton {
    int held_unknown = -1;
    bool settled = false;
    bool damped = false;
    int most = kCorrectorIterations;
    bool reuse = false;
  };
  bool correct(TracePoint& z, BorderedSystem& system, const std::vector<double>& row, const Newton& how,
               int* iterations, double* last_step = nullptr);
  // Where the last correct() reused a factorisation, the largest
  // contraction of the mismatch by a correction that reused it (0: none):
  // about the distance of the factorisation's system from the solution's,
  // |M^-1 (M(z) - M)|.
  double reused_contraction() const { return reused_; }
  // The chord: Newton's corrections with the system's factorisation held
  // (that of a point near), from z onto the branch.  False where a
  // correction does not cut the mismatch enough, or kChordIterations do not
  // reach kChordTolerance; z is then where it started.
  bool chord(TracePoint& z, const BorderedSystem& system, int held_unknown, int* iterations);

  // The system at z with `row`, factorised (counted).
  bool factor(BorderedSystem& system, const TracePoint& z, const std::vector<double>& row);

 private:
  FlowEquations& eq_;
  int N_;
  std::vector<double> weight_;
  std::vector<double> F_;
  std::vector<double> dz_;
  int factorisations_ = 0;
  double reused_ = 0.0;
};

// The zero of an event's function g between two points of a trace, at
// u_lo < u_hi of the trace's parameter: lo, where g > 0, and hi, where
// g <= 0.  Each trial is at the u that `next` gives (by default false
// position, Illinois: the value kept at an end that stays is halved);
// `trial(q, lo, hi)` puts the branch's point at q.u into q.point and g
// there into q.g (it may correct q.u to where the point lies) and returns 1,
// or 0 where the branch cannot be reached there (the bracket then shrinks
// to q.u), or -1 to give up.  Up to `most` trials, until
// `closed(lo, hi, best)` or g is 0.  False where given up; else *best is
// the side of smallest |g| seen.
template <typename Point>
struct EventSide {
  double u = 0.0;
  double g = 0.0;
  Point point;
};

struct FalsePosition {
  template <typename Side>
  double operator()(const Side& lo, const Side& hi, double g_lo, double g_hi) const {
    return (lo.u * g_hi - hi.u * g_lo) / (g_hi - g_lo);
  }
};

template <typename Point, typename Trial, typename Closed, typename Next = FalsePosition>
bool locate_event(EventSide<Point> lo, EventSide<Point> hi, int most, Trial trial, Closed closed,
                  EventSide<Point>* best, Next next = Next()) {
  *best = std::fabs(lo.g) < std::fabs(hi.g) ? lo : hi;
  double g_lo = lo.g, g_hi = hi.g;
  int side = 0;
  for (int it = 0; it < most; ++it) {
    if (best->g == 0.0 || closed(lo, hi, *best)) break;
    EventSide<Point> q;
    q.u = next(lo, hi, g_lo, g_hi);
    if (!(q.u > lo.u && q.u < hi.u)) q.u = (lo.u + hi.u) / 2;
    const int reached = trial(q, lo, hi);
    if (reached < 0) return false;
    if (reached == 0) {
      hi.u = q.u;
      continue;
    }
    if (std::fabs(q.g) < std::fabs(best->g)) *best = q;
    if (q.g > 0.0) {
      lo = std::move(q);
      g_lo = lo.g;
      if (side == 1) g_hi /= 2;
      side = 1;
    } else {
      hi = std::move(q);
      g_hi = hi.g;
      if (side == -1) g_lo /= 2;
      side = -1;
    }
  }
  return true;
}

}  // namespace windflow
