#include "solver/one_farm_branch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "solver/branch_trace.h"
#include "solver/exact_newton.h"
#include "windfarm/generator.h"

namespace windflow {
namespace {

using Point = TracePoint;

// A step held in lambda is taken where the corrector moved less than
// kLargestCorrection of it and the tangent turned by less than
// acos(kSmallestTurn).
constexpr double kSmallestTurn = 0.9;
// Another unknown held, the rows have one solution near the predictor and the
// corrector may move further: this part of the step.
constexpr double kLargestHeldCorrection = 0.8;
constexpr int kMostSteps = 400;
// lambda or the slip is held while its part of the unit tangent is at least
// this share of the largest part of a bus's angle or voltage (a bus's held
// costs a pattern of its own).
constexpr double kLeadShare = 1.0;
// No voltage (per unit), angle (radian) or slip (in critical slips) moves
// more than this in a step.
constexpr double kLargestMove = 0.2;
// A step held in lambda that goes beyond this share of the way to a
// foretold nose holds another unknown instead.
constexpr double kNearNose = 0.5;
// An end located closely: until the bracket, or the distance to the end
// that the slopes foretell, is this part of the held unknown.
constexpr double kEndBracket = 1e-11;
constexpr int kLocateIterations = 60;
// A slope that fell by less than this share, on the side that moved twice
// running, makes the next trial halve the bracket.
constexpr double kSlowLocate = 0.5;
// A tangent from the factorisation before Newton's last step is refined where
// lambda's or the slip's part is below this many times that step, and
// this many times where an end is located closely.
constexpr double kTrusted = 100.0;
constexpr int kRefinements = 2;
// A slope kept in the path is good to about this part of it.
constexpr double kKeptSlope = 1e-4;

// The root in (0, 1] of A s^2 + B s + C with C > 0 >= A + B + C.
double root_in_unit(double A, double B, double C) {
  double lo = 0.0, hi = 1.0;
  // A few bisections and then Newton: robust against a tiny A.
  auto f = [&](double s) { return (A * s + B) * s + C; };
  for (int k = 0; k < 60; ++k) {
    const double mid = (lo + hi) / 2;
    if (f(mid) > 0.0) lo = mid; else hi = mid;
    if (hi - lo < 1e-15) break;
  }
  return (lo + hi) / 2;
}

}  // namespace

// The trace in local parameters: each step holds one unknown, the bordered
// row a single 1 at it.
class OneFarmBranch::LocalParameters {
 public:
  LocalParameters(FlowEquations& eq, const LinearSolverFactory& solvers)
      : trace_(eq), eq_(eq), solvers_(solvers), n_(eq.order()), slip_(eq.unknowns().slip(0)) {
    own_ = {n_, slip_};
  }

  StableBranch follow(const FlowState& from, const OneFarmOptions& o);

  // Newton at a fixed lambda, each step cut back until the mismatch falls,
  // and dx/dlambda from its last factorisation.
  bool solve_at(double lambda, FlowState& x, std::vector<double>& slope) {
    Point z;
    z.x = x;
    z.lambda = lambda;
    factored_ = &system_for(n_);
    factored_unknown_ = n_;
    BranchTrace::Newton how;
    how.held_unknown = n_;
    how.damped = true;
    how.most = kExactMaxIterations;
    if (!trace_.correct(z, *factored_, unit(n_), how, nullptr, &last_step_)) return false;
    x = z.x;
    std::vector<double> t(n_ + 1, 0.0);
    t[n_] = 1.0;
    slope.clear();
    if (solve(t)) slope.assign(t.begin(), t.begin() + n_);
    return true;
  }

  int factorisations() const { return trace_.factorisations(); }

 private:
  // The bordered system with one unknown held.  Its last row has entries at
  // lambda and the slip, and at one more unknown where a bus leads.
  struct System {
    int extra = -1;
    std::unique_ptr<BorderedSystem> bordered;
  };

  BorderedSystem& system_for(int k) {
    const bool base = std::find(own_.begin(), own_.end(), k) != own_.end();
    for (System& s : systems_)
      if ((base && s.extra < 0) || (!base && s.extra == k)) return *s.bordered;
    std::vector<int> columns = own_;
    if (!base) columns.push_back(k);
    // lambda's column where either scaling has it, so that the traces of the
    // farm's power and of its size share one pattern (solvers that keep a
    // pattern's analysis analyse it once).
    const Unknowns& at = eq_.unknowns();
    const int w = eq_.farms()[0].bus;
    std::vector<int> lambda_rows = {at.angle(w)};
    if (at.reactive_row(w) >= 0) lambda_rows.push_back(at.reactive_row(w));
    lambda_rows.push_back(slip_);
    systems_.push_back(
        {base ? -1 : k, std::make_unique<BorderedSystem>(eq_, solvers_, columns, std::move(lambda_rows))});
    return *systems_.back().bordered;
  }

  // The bordered row holding k: a single 1 there.
  const std::vector<double>& unit(int k) {
    std::fill(unit_.begin(), unit_.end(), 0.0);
    unit_[k] = 1.0;
    return unit_;
  }

  bool factor(const Point& z, int k) {
    factored_ = &system_for(k);
    factored_unknown_ = k;
    last_step_ = 0.0;
    return trace_.factor(*factored_, z, unit(k));
  }

  bool solve(std::vector<double>& b) { return factored_ && factored_->solve(b); }

  // The chord with the factorisation held, where it holds k too.
  bool chord(Point& z, int k) { return factored_ && factored_unknown_ == k && trace_.chord(z, *factored_, k, nullptr); }

  // Newton on the rows with unknown k held at its value in z.
  bool newton(Point& z, int k, int* iterations) {
    factored_ = &system_for(k);
    factored_unknown_ = k;
    BranchTrace::Newton how;
    how.held_unknown = k;
    how.settled = true;
    how.reuse = true;
    return trace_.correct(z, *factored_, unit(k), how, iterations, &last_step_);
  }

  double dot(const std::vector<double>& a, const std::vector<double>& b) const { return trace_.dot(a, b); }
  double share(const std::vector<double>& t, int k) const { return trace_.share(t, k); }
  void advance(Point& p, const std::vector<double>& dz, double h) const { trace_.advance(p, dz, h); }
  std::vector<double> difference(const Point& p, const FlowState& x, double lambda) const {
    return trace_.difference(p, x, lambda);
  }
  double value(const Point& p, int k) const { return trace_.value(p, k); }

  // Onto the branch with k held, and the tangent there: with `by_chord`
  // first by chord where the factorisation held allows it (the tangent then
  // factorised at the point), else by Newton (the tangent from its last
  // factorisation, refined at the point with `exact` or where it may not be
  // good enough).  *iterations: Newton's, a chord counting as none.
  //
  // The chord pays where the points lie close, as the trials that locate an
  // end do; a step's is slow to close in and costs more than Newton.
  bool onto_branch(Point& z, int k, const std::vector<double>* along, bool exact, int* iterations, bool by_chord) {
    if (by_chord && chord(z, k)) {
      *iterations = 0;
      return exact_tangent(z, k, along);
    }
    if (!newton(z, k, iterations)) return false;
    return tangent_from_last(z, along, exact ? kRefinements : 0);
  }

  // The tangent at z from the factorisation held (the corrector's last, of
  // the unknown held there), oriented along `along`: the held unknown moving
  // the way it moves there (it leads, so it moves on monotonically), or
  // without it towards rising lambda.
  //
  // The factorisation is that of a point the corrector passed on its way
  // to z (its last; the corrections after it may have reused it), and the
  // tangent is off by about the way from there: it is refined at z (the
  // residual of the bordered system at z solved with the factorisation
  // held) the given times, and at least once where lambda's or the slip's
  // part, whose signs tell the ends of the branch, is not well above that
  // way.  The determinant's sign is the factorisation's: the bordered system
  // turns singular only where the unknown held turns, and it leads, so it
  // turns nowhere near.
  bool tangent_from_last(Point& z, const std::vector<double>* along, int refinements = 0) {
    std::vector<double> t(n_ + 1, 0.0);
    t[n_] = 1.0;
    std::vector<double> y(n_ + 1, 0.0);
    y[slip_] = 1.0;
    if (!solve(t) || !solve(y)) return false;
    auto small = [&](int k) {
      return std::fabs(t[k]) * std::sqrt(trace_.weight(k)) < kTrusted * last_step_ * std::sqrt(dot(t, t));
    };
    if (refinements == 0 && last_step_ > 0.0 && (small(n_) || small(slip_))) refinements = 1;
    // Where the corrector reused its factorisation, the tangent is off by
    // about the chord's contraction c, each refinement a factor c less: a
    // point kept with its slope is refined to kKeptSlope.
    if (slopes_kept_) {
      const double c = trace_.reused_contraction();
      int passes = 0;
      for (double off = c; off > kKeptSlope && passes <= kRefinements; off *= c) ++passes;
      refinements = std::max(refinements, passes);
    }
    if (refinements > 0 && !refine(z, t, y, refinements)) return false;
    // Removing the slip's row and column and the bordered row and lambda's
    // column leaves A: det A = det M det [M^-1 at (slip, lambda) x (slip
    // row, last row)] (Jacobi), the columns of M^-1 there y and t.
    const double minor = y[slip_] * t[n_] - t[slip_] * y[n_];
    z.fold = factored_->determinant_sign() * minor;
    z.network = z.fold > 0.0 ? 1 : z.fold < 0.0 ? -1 : 0;
    z.held_unknown = factored_unknown_;
    const double norm = std::sqrt(dot(t, t));
    if (!(norm > 0.0) || !std::isfinite(norm) || z.network == 0) return false;
    for (double& v : t) v /= norm;
    const int k = factored_unknown_;
    if (along ? t[k] * (*along)[k] < 0.0 : t[n_] < 0.0)
      for (double& v : t) v = -v;
    z.t = std::move(t);
    return true;
  }

  // t += M^-1 (e_last - M(z) t) and y += M^-1 (e_slip - M(z) y), M(z) the
  // bordered system at z with the held factorisation's unknown held.
  bool refine(const Point& z, std::vector<double>& t, std::vector<double>& y, int times) {
    factored_->fill(eq_, z.x, z.lambda, unit(factored_unknown_));
    const SparseMatrix& M = factored_->matrix();
    std::vector<double> r(n_ + 1);
    for (int pass = 0; pass < times; ++pass) {
      for (auto [v, unit] : {std::pair<std::vector<double>*, int>{&t, n_}, {&y, slip_}}) {
        std::fill(r.begin(), r.end(), 0.0);
        r[unit] = 1.0;
        for (int j = 0; j <= n_; ++j)
          for (int k = M.column_start()[j]; k < M.column_start()[j + 1]; ++k) r[M.row()[k]] -= M.values()[k] * (*v)[j];
        if (!solve(r)) return false;
        for (int j = 0; j <= n_; ++j) (*v)[j] += r[j];
      }
    }
    return true;
  }

  bool exact_tangent(Point& z, int k, const std::vector<double>* along) {
    return factor(z, k) && tangent_from_last(z, along);
  }

  // The unknown to hold: the slip once it leads, else the one of lambda and
  // the slip that moves more along t (and t2 where given), unless a bus's
  // angle or voltage moves much more.  `excluded` is never held.
  int leading(const std::vector<double>& t, const std::vector<double>* t2 = nullptr, int excluded = -1) const {
    // Over a bracket, only an unknown that moves one way at both ends.
    auto moves = [&](int k) {
      const double a = share(t, k);
      if (!t2) return a;
      return t[k] * (*t2)[k] > 0.0 ? std::min(a, share(*t2, k)) : 0.0;
    };
    int own = -1;
    double a_own = -1.0;
    for (int k : own_) {
      if (k == excluded) continue;
      if (k == slip_ && moves(k) >= kSlipLeads) {
        own = k;
        a_own = HUGE_VAL;
        break;
      }
      if (moves(k) > a_own) {
        a_own = moves(k);
        own = k;
      }
    }
    int other = -1;
    double a_other = 0.0;
    for (int i = 0; i < slip_; ++i) {
      if (i == excluded || std::find(own_.begin(), own_.end(), i) != own_.end()) continue;
      if (moves(i) > a_other) {
        a_other = moves(i);
        other = i;
      }
    }
    return other < 0 || a_own >= kLeadShare * a_other ? own : other;
  }

  // From p along its tangent by h, unknown k held, onto the branch: q with
  // its tangent.  The predictor bends as the branch does where the point
  // before p is given (h_before behind).  *measure: how close the step came
  // to the limits of a step (-1 where the corrector failed).
  //
  // `stop` (where finite): lambda held there exactly.
  bool step(const Point& p, double h, int k, Point& q, int* iterations, double* measure, const Point* before,
            double h_before, double stop) {
    *measure = -1.0;
    q = trace_.predicted(p, h, before, h_before);
    if (std::isfinite(stop)) q.lambda = stop;
    const FlowState x_pred = q.x;
    const double lambda_pred = q.lambda;
    if (!onto_branch(q, k, &p.t, false, iterations, false)) return false;
    const std::vector<double> moved = difference(q, x_pred, lambda_pred);
    const double largest = k == n_ ? kLargestCorrection : kLargestHeldCorrection;
    const double correction = std::sqrt(dot(moved, moved)) / (largest * std::fabs(h));
    *measure = correction;
    if (correction > 1.0 || k != n_) return correction <= 1.0;
    // Held in lambda, the branch may not turn much within a step: Newton at
    // a fixed lambda could land on another branch beyond a bend.
    const double cosine = dot(q.t, p.t);
    const double turn = std::sqrt(std::max(0.0, 1.0 - cosine) / (1.0 - kSmallestTurn));
    *measure = std::max(correction, turn);
    return cosine >= kSmallestTurn;
  }

  // A bracket's end with unknown k held: the point, c the sought unknown
  // (signed to rise before its turn); its distance u from the bracket's
  // start along k and its slope g = dc/du are the event's (EventSide).
  struct Held {
    Point z;
    double c = 0.0;
  };
  using Side = EventSide<Held>;

  // The side of z in a bracket from k0 along k the way `way`: false where k
  // does not move that way there.
  bool side_of(const Point& z, int k, int c, double sign, double k0, double way, Side* side) const {
    const double tk = z.t[k] * way;
    if (!(tk > 0.0)) return false;
    side->point = {z, sign * value(z, c)};
    side->u = (value(z, k) - k0) * way;
    side->g = sign * z.t[c] / tk;
    return std::isfinite(side->g);
  }

  // The turn of unknown c (lambda's top for the nose, sign +1; the slip's
  // turn for a fold, sign -1) between a (before it) and b (after), with the
  // unknown that leads there held: each trial at the turn of the cubic
  // through the bracket's ends with their slopes.  *end: the point nearest
  // the turn; *top: the largest sign * c seen.  With `cell` (> 0) for
  // lambda, only until the cell of lambda at the turn is known.
  bool locate(const Point& a, const Point& b, int c, double sign, double cell, Point* end, double* top) {
    const int k = leading(a.t, &b.t, c);
    const double k0 = value(a, k);
    const double way = value(b, k) >= k0 ? 1.0 : -1.0;
    Side lo, hi;
    if (!side_of(a, k, c, sign, k0, way, &lo) || !side_of(b, k, c, sign, k0, way, &hi)) return false;
    if (!(lo.g > 0.0) || hi.g > 0.0 || !(hi.u > lo.u)) return false;
    *top = std::max(lo.point.c, hi.point.c);
    const double scale = std::max({std::fabs(value(a, k)), std::fabs(value(b, k)), 1e-300});
    const bool exact = !(cell > 0.0);
    auto closed = [&](const Side& l, const Side& r, const Side& best) {
      const double width = r.u - l.u;
      if (width <= kEndBracket * scale) return true;
      const double rate = (l.g - r.g) / width;
      if (exact) return rate > 0.0 && std::fabs(best.g) / rate <= kEndBracket * scale;
      if (c != n_) return std::floor(l.point.z.lambda / cell) == std::floor(r.point.z.lambda / cell);
      // lambda concave about its top: the tangent lines at both ends meet above it.
      if (!(r.g < 0.0)) return false;
      const double meet = (r.point.c - l.point.c + l.g * l.u - r.g * r.u) / (l.g - r.g);
      const double bound = l.point.c + l.g * (meet - l.u);
      return bound >= *top && std::floor(*top / cell) == std::floor(bound / cell);
    };
    int side = 0;
    bool slow = false;  // an end left behind while the other closes in slowly: the bracket halved
    auto cubic_turn = [&](const Side& l, const Side& r, double, double) {
      const double width = r.u - l.u;
      const double d = r.point.c - l.point.c;
      const double A = 3 * width * (l.g + r.g) - 6 * d;
      const double B = 6 * d - width * (4 * l.g + 2 * r.g);
      const double C = width * l.g;
      double s = r.g < 0.0 ? root_in_unit(A, B, C) : 1.0;
      if (!(s > 0.0 && s < 1.0)) s = l.g / (l.g - r.g);
      if (!(s > 0.0 && s < 1.0) || slow) s = 0.5;
      return l.u + s * width;
    };
    auto trial = [&](Side& q, const Side& l, const Side& r) {
      Point z = between(l, r, (q.u - l.u) / (r.u - l.u), k, k0, way);
      int iterations = 0;
      if (!onto_branch(z, k, &l.point.z.t, exact, &iterations, true) || !side_of(z, k, c, sign, k0, way, &q) ||
          !(q.u > l.u && q.u < r.u))
        return -1;
      *top = std::max(*top, q.point.c);
      const double g_before = q.g > 0.0 ? l.g : r.g;
      slow = (q.g > 0.0) == (side > 0) && std::fabs(q.g) > kSlowLocate * std::fabs(g_before);
      side = q.g > 0.0 ? 1 : -1;
      return 1;
    };
    Side best;
    if (!locate_event(lo, hi, kLocateIterations, trial, closed, &best, cubic_turn)) return false;
    *end = best.point.z;
    // Located closely, the turn is the located point's: the largest seen
    // would favour the trial whose rounding lifted it most.
    if (exact) *top = best.point.c;
    *top *= sign;
    return true;
  }

  // The network's fold between a and b (det A of opposite signs there), the
  // unknown that leads there held: the zero of the fold function by false
  // position, each trial on the branch from the cubic between the bracket's
  // ends.  *end: the point nearest the zero.  With `cell` (> 0) for lambda,
  // only until both ends of the bracket lie in one cell.
  bool locate_fold(Point a, Point b, double cell, Point* end) {
    int k = b.held_unknown;
    if (k < 0 || k == slip_ || a.t[k] * b.t[k] <= 0.0) k = leading(a.t, &b.t, slip_);
    // Both ends' fold function with k held, so that their values compare.
    const std::vector<double> a_along = a.t, b_along = b.t;
    if (a.held_unknown != k && !exact_tangent(a, k, &a_along)) return false;
    if (b.held_unknown != k && !exact_tangent(b, k, &b_along)) return false;
    const double k0 = value(a, k);
    const double way = value(b, k) >= k0 ? 1.0 : -1.0;
    // The fold function signed to be > 0 on a's side.
    const double start_side = a.network;
    Side lo{0.0, a.fold * start_side, {a, 0.0}};
    Side hi{(value(b, k) - k0) * way, b.fold * start_side, {b, 0.0}};
    if (!(hi.u > 0.0) || !(a.t[k] * way > 0.0) || !(b.t[k] * way > 0.0) || a.network == b.network) return false;
    const double scale = std::max({std::fabs(value(a, k)), std::fabs(value(b, k)), 1e-300});
    const bool exact = !(cell > 0.0);
    auto closed = [&](const Side& l, const Side& r, const Side&) {
      if (r.u - l.u <= kEndBracket * scale) return true;
      return !exact && std::floor(l.point.z.lambda / cell) == std::floor(r.point.z.lambda / cell);
    };
    auto trial = [&](Side& q, const Side& l, const Side& r) {
      q.point.z = between(l, r, (q.u - l.u) / (r.u - l.u), k, k0, way);
      int iterations = 0;
      if (!onto_branch(q.point.z, k, &l.point.z.t, exact, &iterations, true)) return -1;
      q.u = (value(q.point.z, k) - k0) * way;
      if (!(q.u > l.u && q.u < r.u) || q.point.z.held_unknown != k) return -1;
      q.g = q.point.z.fold * start_side;
      return 1;
    };
    Side best;
    if (!locate_event(lo, hi, kLocateIterations, trial, closed, &best)) return false;
    *end = best.point.z;
    return true;
  }

  // The state at share s of the bracket from lo to hi, from the cubic through
  // both with their slopes dz/du, k exactly at its place.
  Point between(const Side& lo, const Side& hi, double s, int k, double k0, double way) const {
    const double width = hi.u - lo.u;
    const Point& a = lo.point.z;
    const Point& b = hi.point.z;
    Point z;
    z.x = a.x;
    z.lambda = a.lambda;
    const std::vector<double> d = difference(b, a.x, a.lambda);
    const double per_lo = 1.0 / (a.t[k] * way);
    const double per_hi = 1.0 / (b.t[k] * way);
    std::vector<double> step(n_ + 1);
    for (int j = 0; j <= n_; ++j)
      step[j] = s * s * (3 - 2 * s) * d[j] +
                width * (s * (1 - s) * (1 - s) * a.t[j] * per_lo - s * s * (1 - s) * b.t[j] * per_hi);
    advance(z, step, 1.0);
    trace_.set_value(z, k, k0 + way * (lo.u + s * width));
    return z;
  }

  BranchTrace trace_;
  FlowEquations& eq_;
  const LinearSolverFactory& solvers_;
  int n_;
  int slip_;
  std::vector<System> systems_;
  BorderedSystem* factored_ = nullptr;  // the system of the factorisation held
  int factored_unknown_ = -1;         // the unknown held in it
  bool slopes_kept_ = false;  // the points' slopes are the path's (keep_path)
  double last_step_ = 0.0;  // the way from the point of the factorisation held to the point solved (0: none)
  std::vector<int> own_;    // lambda and the slip: held in the first pattern
  std::vector<double> unit_ = std::vector<double>(n_ + 1, 0.0);
};

StableBranch OneFarmBranch::LocalParameters::follow(const FlowState& from, const OneFarmOptions& o) {
  StableBranch branch;
  auto finish = [&](BranchEnd end) {
    branch.end = end;
    branch.factorisations = trace_.factorisations();
    return branch;
  };
  slopes_kept_ = o.keep_path;
  Point p;
  p.x = from;
  p.lambda = o.from_lambda;
  if (!(p.lambda > 0.0)) p.x.slip.assign(1, eq_.first_slip_at_zero(from));
  trace_.set_lambda_weight(p.lambda);
  int iterations = 0;
  if (!newton(p, n_, &iterations) || !tangent_from_last(p, nullptr)) return finish(BranchEnd::kNoBaseSolution);
  if (p.lambda > 0.0) {
    // Off the rising stable side the trace has no start.
    const double s = p.x.slip[0];
    if (!(s > critical_slip(eq_.farms()[0].farm) && s < 0.0 && p.t[slip_] < 0.0 && p.t[n_] > 0.0))
      return finish(BranchEnd::kNoBaseSolution);
  }
  if (o.keep_path) branch.path.push_back({p.lambda, p.x, true, trace_.per_lambda(p.t)});
  bool stop_pending = o.stop > 0.0;

  // The first step a whole lambda scale (to the stop where there is one).
  const double first = (stop_pending ? o.stop : eq_.lambda_scale()) / p.t[n_];
  double h = first;
  Point previous;
  double h_previous = 0.0;
  bool just_cut = false;
  const StepControl control;
  double to_nose = HUGE_VAL;  // the nose's distance ahead of p that the last two tangents foretell
  for (int steps = 0; steps < kMostSteps; ++steps) {
    // No unknown of the state moves more than kLargestMove in a step,
    // whatever lambda does: past a nose another branch may cross the held
    // unknown's value.
    {
      double largest_part = 0.0;
      for (int j = 0; j < n_; ++j) largest_part = std::max(largest_part, share(p.t, j));
      if (largest_part * h > kLargestMove) h = kLargestMove / largest_part;
    }
    int k = leading(p.t);
    // Held in lambda a step cannot pass the nose: one that reaches near it
    // holds another unknown.
    if (k == n_ && h > kNearNose * to_nose) k = leading(p.t, nullptr, n_);
    // Held in another unknown, the nose foretold by the line of dlambda/dk
    // through p and the point before (it falls to 0 at the nose): a step
    // goes at most kPastForetold of the way there.
    if (k != n_ && h_previous > 0.0 && p.t[k] != 0.0 && previous.t[k] != 0.0) {
      const double g = p.t[n_] / p.t[k];
      const double g_before = previous.t[n_] / previous.t[k];
      const double dk = value(p, k) - value(previous, k);
      if (g * dk > 0.0 && std::fabs(g) < std::fabs(g_before) && g * g_before > 0.0) {
        const double to_top = g * dk / (g_before - g);  // along k, the way the trace goes
        h = std::min(h, kPastForetold * std::fabs(to_top / p.t[k]));
      }
    }
    // A step held in lambda that would pass the stop lands on it.
    double stop = std::numeric_limits<double>::quiet_NaN();
    // (Compared as steps: the first, aimed at the stop, lands on it exactly.)
    if (stop_pending && k == n_ && h >= (o.stop - p.lambda) / p.t[n_]) {
      h = (o.stop - p.lambda) / p.t[n_];
      stop = o.stop;
    }
    Point q;
    double measure = -1.0;
    if (!step(p, h, k, q, &iterations, &measure, h_previous > 0.0 ? &previous : nullptr, h_previous, stop)) {
      just_cut = true;
      const double order = h_previous > 0.0 ? 0.5 : 1.0;
      h = control.cut(h, measure, order);
      if (std::fabs(h) < kSmallestStep * std::fabs(first)) return finish(BranchEnd::kStalled);
      continue;
    }
    const bool nose = q.t[n_] <= 0.0;
    const bool fold = q.network != p.network;
    if (nose || fold) {
      Point end;
      double lambda_max = 0.0;
      BranchEnd kind = BranchEnd::kNose;
      if (fold && !nose) {
        if (!locate_fold(p, q, o.lambda_cell, &end)) return finish(BranchEnd::kStalled);
        lambda_max = end.lambda;
        kind = BranchEnd::kNetworkFold;
      } else {
        if (!locate(p, q, n_, 1.0, fold ? 0.0 : o.lambda_cell, &end, &lambda_max)) return finish(BranchEnd::kStalled);
        if (fold) {
          // Both turn within the step: the fold ends the branch where it lies
          // before the nose or at it, at its own lambda (below the top, where
          // it lies before it).
          Point at_fold;
          if (!locate_fold(p, q, 0.0, &at_fold)) return finish(BranchEnd::kStalled);
          const std::vector<double> to_nose = difference(end, p.x, p.lambda);
          const std::vector<double> to_fold = difference(at_fold, p.x, p.lambda);
          if (std::sqrt(dot(to_fold, to_fold)) <= std::sqrt(dot(to_nose, to_nose)) + kSameEvent * std::fabs(h)) {
            lambda_max = at_fold.lambda;
            end = std::move(at_fold);
            kind = BranchEnd::kNetworkFold;
          }
        }
      }
      branch.lambda_max = lambda_max;
      branch.at_end = end.x;
      if (o.keep_path) branch.path.push_back({end.lambda, end.x, true, {}});
      return finish(kind);
    }
    if (stop_pending && q.lambda >= o.stop) {
      stop_pending = false;
      if (q.lambda == o.stop) branch.stops.push_back({q.lambda, q.x, true, {}});
    }
    if (o.keep_path) branch.path.push_back({q.lambda, q.x, true, trace_.per_lambda(q.t)});
    if (q.lambda > o.until) {
      branch.lambda_max = q.lambda;
      branch.at_end = q.x;
      return finish(BranchEnd::kNone);
    }
    previous = std::move(p);
    h_previous = h;
    p = std::move(q);
    trace_.set_lambda_weight(p.lambda);
    const double norm = trace_.renormalise(p.t);
    trace_.renormalise(previous.t);
    h *= norm;
    h_previous *= norm;
    // The corrector's move grows as h^2 from the tangent alone, as h^3 from
    // the bent predictor (its share as h and h^2).
    const double order = h_previous > 0.0 ? 0.5 : 1.0;
    h = control.grown(h, measure, iterations, just_cut, order);
    // The ends foretold by the last two points, each linear in the
    // arclength: lambda's part of the tangent falls to 0 at the nose, the
    // fold function (with one unknown held at both) to 0 at a fold.
    to_nose = HUGE_VAL;
    if (p.t[n_] > 0.0 && p.t[n_] < previous.t[n_]) {
      to_nose = p.t[n_] * h_previous / (previous.t[n_] - p.t[n_]);
      h = std::min(h, kPastForetold * to_nose);
    }
    if (p.held_unknown == previous.held_unknown && p.fold / previous.fold > 0.0 && p.fold / previous.fold < 1.0) {
      const double to_fold = p.fold * h_previous / (previous.fold - p.fold);
      h = std::min(h, kPastForetold * to_fold);
    }
    just_cut = false;
  }
  return finish(BranchEnd::kStalled);
}

OneFarmBranch::OneFarmBranch(FlowEquations& equations, const LinearSolverFactory& solvers)
    : trace_(std::make_unique<LocalParameters>(equations, solvers)) {}

OneFarmBranch::~OneFarmBranch() = default;

StableBranch OneFarmBranch::follow(const FlowState& from, const OneFarmOptions& options) {
  return trace_->follow(from, options);
}

bool OneFarmBranch::solve_at(double lambda, FlowState& x, std::vector<double>& slope) {
  return trace_->solve_at(lambda, x, slope);
}

int OneFarmBranch::factorisations() const { return trace_->factorisations(); }

StableBranch follow_in_local_parameters(FlowEquations& equations, const LinearSolverFactory& solvers,
                                        const FlowState& from, const OneFarmOptions& options) {
  return OneFarmBranch(equations, solvers).follow(from, options);
}

}  // namespace windflow
