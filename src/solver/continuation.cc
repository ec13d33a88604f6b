#include "solver/continuation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "solver/branch_trace.h"
#include "solver/exact_newton.h"
#include "solver/one_farm_branch.h"

namespace windflow {
namespace {

using Point = TracePoint;

// A step is taken where the corrector stayed near its predictor
// (kLargestCorrection) and the tangent turned by less than acos(kSmallestTurn).
constexpr double kSmallestTurn = 0.98;
constexpr int kMaxSteps = 2000;
// Events are located until the bracket in arclength is this small against
// the step, or the event's function this small.
constexpr double kEventBracket = 1e-13;
constexpr int kEventIterations = 100;
// Where the lambda part of the unit tangent is above this, the branch rises
// steeply enough in lambda for Newton at a fixed lambda to stay on it.
constexpr double kSteepBranch = 0.1;
// Asked for its stops only, the trace passes near a nose as often as not (the
// farm's power beside the network's limit): a step refused there costs a
// whole corrector, so adaptive steps aim at this share of the limits of a
// step, lower than StepControl's.
constexpr double kStopsOnlyAimedShare = 0.45;
// A chord of more than this many corrections does not let the step grow.
constexpr int kEasyChord = 4;

// The pseudo-arclength parameterisation: the bordered row is the tangent of
// the point before, every unknown and lambda in it.
class Arclength {
 public:
  // The bordered system and the network's matrix are made where first
  // needed: a run that reaches its stops the quick way needs neither.
  Arclength(FlowEquations& eq, const LinearSolverFactory& solvers) : trace_(eq), solvers_(solvers) {}

  BranchTrace& trace() { return trace_; }
  int N() const { return trace_.N(); }
  int factorisations() const { return trace_.factorisations() + network_factorisations_; }

  // The tangent at p, oriented along `along` (or towards rising lambda).
  bool tangent(Point& p, const std::vector<double>* along) {
    const int N = trace_.N();
    std::vector<double> row(N + 1, 0.0);
    if (along)
      for (int k = 0; k <= N; ++k) row[k] = trace_.weight(k) * (*along)[k];
    else
      row[N] = 1.0;
    std::vector<double> t(N + 1, 0.0);
    t[N] = 1.0;
    if (!trace_.factor(system(), p, row) || !system().solve(t)) return false;
    const double norm = std::sqrt(trace_.dot(t, t));
    if (!(norm > 0.0) || !std::isfinite(norm)) return false;
    for (double& v : t) v /= norm;
    if (along ? trace_.dot(t, *along) < 0.0 : t[N] < 0.0)
      for (double& v : t) v = -v;
    p.t = std::move(t);
    return true;
  }

  // The first farm's slip as the trace's parameter: at p, dz/ds in p.t (its
  // slip part 1, lambda's dlambda/ds), and in *sign the sign of the
  // determinant of the system with the slip held.  With one farm that
  // system's determinant is the network's at fixed slip times the farm's row
  // by lambda, so its sign turns where the network folds.
  bool slip_tangent(Point& p, int slip, int* sign) {
    const int N = trace_.N();
    std::vector<double> t(N + 1, 0.0);
    t[N] = 1.0;
    if (!trace_.factor(system(), p, unit(slip)) || !system().solve(t)) return false;
    *sign = system().determinant_sign();
    p.t = std::move(t);
    return true;
  }

  // Newton from `to` onto the branch, the bordered `row` fixing the parameter.
  bool correct(Point& to, const std::vector<double>& row, int* iterations, bool settled = false) {
    BranchTrace::Newton how;
    how.settled = settled;
    return trace_.correct(to, system(), row, how, iterations);
  }
  // The chord with the last factorisation (that of a point near, with the same row).
  bool chord(Point& to, int* iterations) { return trace_.chord(to, system(), -1, iterations); }

  // The point of the branch on the hyperplane through `from` + h t(from)
  // normal to t(from), and its tangent.  False where the corrector does not
  // converge or (with `strict`) leaves the neighbourhood of its predictor.
  // With the point before `from` the predictor bends as the branch does.
  // *share: how close the step came to the limits of a step
  // (solver/branch_trace.h, StepControl).
  bool step(const Point& from, double h, Point& to, int* iterations = nullptr, bool strict = true,
            const Point* before = nullptr, double h_before = 0.0, double* share = nullptr) {
    const int N = trace_.N();
    to = trace_.predicted(from, h, before, h_before);
    const FlowState x_pred = to.x;
    const double lambda_pred = to.lambda;
    std::vector<double> row(N + 1);
    for (int k = 0; k <= N; ++k) row[k] = trace_.weight(k) * from.t[k];
    int it = 0;
    if (!correct(to, row, &it)) return false;
    if (iterations) *iterations = it;
    // How far the corrector moved from its predictor.
    const std::vector<double> moved = trace_.difference(to, x_pred, lambda_pred);
    const double correction = std::sqrt(trace_.dot(moved, moved)) / (kLargestCorrection * std::fabs(h));
    if (share) *share = correction;
    if (strict && correction > 1.0) return false;
    if (!tangent(to, &from.t)) return false;
    // The turn's angle, about sqrt(2 (1 - cos)), against the largest's.
    const double cosine = trace_.dot(to.t, from.t);
    const double turn = std::sqrt(std::max(0.0, 1.0 - cosine) / (1.0 - kSmallestTurn));
    if (share) *share = std::max(correction, turn);
    return !strict || cosine >= kSmallestTurn;
  }

  // The sign of the determinant of the network at fixed slips, 0 where it is
  // singular: it turns where the network folds.
  int network_sign(const FlowState& x, double lambda) {
    if (!network_lu_) {
      Jn_ = trace_.equations().network_pattern();
      network_lu_ = solvers_(trace_.equations().unknowns().network_order());
    }
    trace_.equations().network_jacobian(x, lambda, Jn_);
    ++network_factorisations_;
    return network_lu_->factor(Jn_) ? network_lu_->determinant_sign() : 0;
  }

 private:
  BorderedSystem& system() {
    if (!system_) system_ = std::make_unique<BorderedSystem>(trace_.equations(), solvers_);
    return *system_;
  }

  std::vector<double> unit(int k) const {
    std::vector<double> row(trace_.N() + 1, 0.0);
    row[k] = 1.0;
    return row;
  }

  BranchTrace trace_;
  const LinearSolverFactory& solvers_;
  std::unique_ptr<BorderedSystem> system_;
  SparseMatrix Jn_;
  std::unique_ptr<LinearSolver> network_lu_;
  int network_factorisations_ = 0;
};

// The lambda part of the tangent: it turns negative past the nose.
double nose_function(const Point& p, int N) { return p.t[N]; }

// For one farm, the slip part of the tangent: it turns back at a network fold,
// where the network at fixed slip is singular.
double fold_function(const Point& p, const Unknowns& at) { return -p.t[at.slip(0)]; }

// The zero of g between a (g > 0) and b (g <= 0), b at arclength h along a's
// tangent, each trial a step from a.  Returns the point nearest the zero, or
// the best of the bracket where the corrector fails inside it, and in *at its
// distance along a's tangent; *lambda_max the largest lambda seen.
//
// With `lambda_cell`, only until both ends of the bracket lie in one cell of
// lambda.  With `top_cell` (for the nose), also only until the largest lambda
// seen and the bound above the top lie in one cell of that size: the tangent
// lines of lambda at both ends of the bracket, as a function of the distance
// along a's tangent, meet above the top, lambda being concave there.
template <typename G>
Point locate(Arclength& arclength, const Point& a, double h, const Point& b, G g, double* lambda_max,
             double* at = nullptr, double lambda_cell = 0.0, double top_cell = 0.0) {
  BranchTrace& trace = arclength.trace();
  const int N = trace.N();
  auto slope = [&](const Point& p) { return p.t[N] / trace.dot(p.t, a.t); };
  using Side = EventSide<Point>;
  auto top_known = [&](const Side& lo, const Side& hi) {
    if (!(top_cell > 0.0)) return false;
    const double slope_lo = slope(lo.point), slope_hi = slope(hi.point);
    if (!(slope_lo > 0.0) || !(slope_hi < 0.0)) return false;
    const double meet = (hi.point.lambda - lo.point.lambda - slope_hi * (hi.u - lo.u)) / (slope_lo - slope_hi);
    const double bound = lo.point.lambda + slope_lo * meet;
    return bound >= *lambda_max && std::floor(*lambda_max / top_cell) == std::floor(bound / top_cell);
  };
  auto closed = [&](const Side& lo, const Side& hi, const Side&) {
    if (!(hi.u - lo.u > kEventBracket * h)) return true;
    if (lambda_cell > 0.0 && std::floor(lo.point.lambda / lambda_cell) == std::floor(hi.point.lambda / lambda_cell))
      return true;
    return top_known(lo, hi);
  };
  auto trial = [&](Side& q, const Side&, const Side&) {
    // Inside the bracket the branch exists: where the step fails, the smaller one is taken again.
    if (!arclength.step(a, q.u, q.point, nullptr, false)) return 0;
    q.g = g(q.point);
    *lambda_max = std::max(*lambda_max, q.point.lambda);
    return 1;
  };
  *lambda_max = std::max(a.lambda, b.lambda);
  Side best;
  locate_event(Side{0.0, g(a), a}, Side{h, g(b), b}, kEventIterations, trial, closed, &best);
  if (at) *at = best.u;
  return best.point;
}

// The end of the branch with the first farm's slip as its parameter, for one
// farm where the slip leads the tangent: the nose is where lambda is at its
// largest in the slip, dlambda/ds = 0, found by false position on that
// slope with Newton at each slip from the cubic through its neighbours; a
// fold of the network turns the slip back, so the stage hands the trace back
// where the determinant of the system with the slip held turns sign (or a
// step will not converge).
constexpr int kSlipSteps = 60;
constexpr double kSlipBracket = 1e-11;  // of the slip, where the nose is located closely
constexpr int kSlipLocateIterations = 60;
// Steps in the slip double after a corrector of at most this many iterations.
constexpr int kEasySlipStep = 2;

struct SlipPoint {
  Point z;  // z.t: dz/ds
  double s = 0.0;
  double slope = 0.0;  // dlambda/ds along the trace's way, > 0 while lambda rises
};

class SlipStage {
 public:
  SlipStage(Arclength& arclength, const Unknowns& at, const BranchOptions& options)
      : arclength_(arclength), trace_(arclength.trace()), N_(trace_.N()), slip_(at.slip(0)), options_(options) {}

  // From p (its unit tangent t), a step h of arclength on: true with the nose
  // in *end and the largest lambda seen in *lambda_max, every point passed
  // in `path` (with keep_path); false to hand back, with p and h where the
  // trace goes on.
  //
  // The first step in the slip is the last step's, `last_ds`, where known.
  bool to_nose(Point& p, double& h, double last_ds, std::vector<BranchPoint>& path, Point* end,
               double* lambda_max) {
    way_ = p.t[slip_] < 0.0 ? -1.0 : 1.0;
    SlipPoint now;
    now.z = p;
    if (!at(now, &sign_)) return false;
    SlipPoint before;
    bool have_before = false;
    double ds = way_ * (last_ds != 0.0 ? std::fabs(last_ds) : std::fabs(h * p.t[slip_]));
    StepControl doubling{false};
    doubling.easy = kEasySlipStep;
    for (int k = 0; k < kSlipSteps; ++k) {
      SlipPoint next;
      int iterations = 0;
      if (!advance(now, have_before ? &before : nullptr, ds, next, &iterations)) {
        ds = doubling.cut(ds, -1.0);
        if (std::fabs(ds) < kSlipBracket * std::fabs(now.s) || !(std::fabs(ds) > 0.0)) return hand_back(now, ds, p, h);
        continue;
      }
      int sign = 0;
      if (!at(next, &sign) || sign != sign_) return hand_back(now, ds, p, h);
      if (next.slope <= 0.0) {
        if (locate_top(now, next, end, lambda_max)) return true;
        return hand_back(now, ds, p, h);
      }
      if (options_.keep_path) path.push_back({next.z.lambda, next.z.x, true, per_lambda_of(next)});
      // The slope's line through the last two points foretells the nose.
      double grown = doubling.grown(ds, -1.0, iterations, false);
      if (next.slope < now.slope) {
        const double to_top = next.slope * (next.s - now.s) / (now.slope - next.slope);
        if (std::fabs(grown) > kPastForetold * std::fabs(to_top)) grown = kPastForetold * to_top;
      }
      before = std::move(now);
      have_before = true;
      now = std::move(next);
      ds = grown;
    }
    return hand_back(now, ds, p, h);
  }

 private:
  // dz/ds, the slope and the determinant's sign at a point on the branch.
  bool at(SlipPoint& q, int* sign) {
    if (!arclength_.slip_tangent(q.z, slip_, sign)) return false;
    q.s = q.z.x.slip[0];
    q.slope = way_ * q.z.t[N_];
    return std::isfinite(q.slope);
  }

  std::vector<double> per_lambda_of(const SlipPoint& q) const {
    if (!(q.slope > 0.0)) return {};
    std::vector<double> d(q.z.t.begin(), q.z.t.begin() + N_);
    for (double& v : d) v /= q.z.t[N_];
    return d;
  }

  // Newton at the slip now.s + ds from the Taylor quadratic through now
  // (the curvature from the slopes at `before`), the correction kept near
  // its predictor.
  bool advance(const SlipPoint& now, const SlipPoint* before, double ds, SlipPoint& next, int* iterations) {
    next.z.x = now.z.x;
    next.z.lambda = now.z.lambda;
    trace_.advance(next.z, now.z.t, ds);
    if (before) {
      std::vector<double> bend(N_ + 1, 0.0);
      for (int k = 0; k <= N_; ++k) bend[k] = (now.z.t[k] - before->z.t[k]) / (now.s - before->s) / 2;
      trace_.advance(next.z, bend, ds * ds);
    }
    next.z.x.slip[0] = now.s + ds;
    const Point predicted = next.z;
    if (!onto_branch(next.z, iterations)) return false;
    const std::vector<double> moved = trace_.difference(next.z, predicted.x, predicted.lambda);
    const double length = std::fabs(ds) * std::sqrt(trace_.dot(now.z.t, now.z.t));
    return std::sqrt(trace_.dot(moved, moved)) <= kLargestCorrection * length;
  }

  // Onto the branch at z's slip: by chord with the factorisation of the
  // point solved last, else by Newton from z.  *iterations counts Newton's
  // (chord corrections count as none, and a chord of more than kEasyChord as
  // a hard corrector).
  bool onto_branch(Point& z, int* iterations) {
    int chords = 0;
    if (arclength_.chord(z, &chords)) {
      *iterations = chords <= kEasyChord ? 0 : kCorrectorIterations;
      return true;
    }
    std::vector<double> row(N_ + 1, 0.0);
    row[slip_] = 1.0;
    return arclength_.correct(z, row, iterations, true);
  }

  // The state at slip s between a and b, from the cubic through both with
  // their slopes dz/ds.
  Point between(const SlipPoint& a, const SlipPoint& b, double s) const {
    const double width = b.s - a.s;
    const double t = (s - a.s) / width;
    Point z;
    z.x = a.z.x;
    z.lambda = a.z.lambda;
    const std::vector<double> d = trace_.difference(b.z, a.z.x, a.z.lambda);
    std::vector<double> step(N_ + 1);
    for (int k = 0; k <= N_; ++k)
      step[k] = t * t * (3 - 2 * t) * d[k] + width * (t * (1 - t) * (1 - t) * a.z.t[k] - t * t * (1 - t) * b.z.t[k]);
    trace_.advance(z, step, 1.0);
    z.x.slip[0] = s;
    return z;
  }

  // The nose between lo (slope > 0) and hi (slope <= 0) by false position
  // on the slope, the event's parameter u = way s; with nose_lambda_cell,
  // only until the cell of the top is known (the tangent lines of lambda in
  // the slip at both ends meet above it).  False where a point inside will
  // not converge.
  bool locate_top(SlipPoint lo, SlipPoint hi, Point* end, double* lambda_max) {
    *lambda_max = std::max(lo.z.lambda, hi.z.lambda);
    const double cell = options_.nose_lambda_cell;
    using Side = EventSide<SlipPoint>;
    auto closed = [&](const Side& l, const Side& r, const Side& best) {
      const double width = r.u - l.u;
      if (width <= kSlipBracket * std::fabs(l.point.s)) return true;
      // The nose's distance from the best point, by the slope's line.
      const double rate = (l.g - r.g) / width;
      if (rate > 0.0 && std::fabs(best.g) / rate <= kSlipBracket * std::fabs(l.point.s)) return true;
      if (cell > 0.0 && r.g < 0.0) {
        // lambda along the way u: lo.lambda + lo.slope (u - lo.u) and hi.lambda + hi.slope (u - hi.u).
        const double meet = (r.point.z.lambda - l.point.z.lambda - r.g * width) / (l.g - r.g);
        const double bound = l.point.z.lambda + l.g * meet;
        if (bound >= *lambda_max && std::floor(*lambda_max / cell) == std::floor(bound / cell)) return true;
      }
      return false;
    };
    auto trial = [&](Side& q, const Side& l, const Side& r) {
      q.point.z = between(l.point, r.point, way_ * q.u);
      int iterations = 0;
      int sign = 0;
      if (!onto_branch(q.point.z, &iterations) || !at(q.point, &sign) || sign != sign_) return -1;
      q.g = q.point.slope;
      *lambda_max = std::max(*lambda_max, q.point.z.lambda);
      return 1;
    };
    Side best;
    if (!locate_event(Side{way_ * lo.s, lo.slope, lo}, Side{way_ * hi.s, hi.slope, hi}, kSlipLocateIterations, trial,
                      closed, &best))
      return false;
    *end = std::move(best.point.z);
    if (!(cell > 0.0)) *lambda_max = end->lambda;  // the located top, as the trace's own nose
    return true;
  }

  // Back to the trace in arclength at `now`, its tangent a unit again.
  bool hand_back(const SlipPoint& now, double ds, Point& p, double& h) {
    p = now.z;
    for (double& v : p.t) v *= way_;
    const double length = trace_.renormalise(p.t);
    h = std::fabs(ds) * length;
    return false;
  }

  Arclength& arclength_;
  BranchTrace& trace_;
  int N_;
  int slip_;
  const BranchOptions& options_;
  double way_ = -1.0;  // the way the slip moves along the branch
  int sign_ = 0;       // of the determinant with the slip held, at the start
};

// One run of follow_stable_branch, phase by phase: the base solution, the
// quick way to the stops, the trace in arclength to the end with its events,
// and the curve beyond the end.
class ArclengthRun {
 public:
  ArclengthRun(FlowEquations& eq, const LinearSolverFactory& solvers, const BranchOptions& options)
      : eq_(eq),
        at_(eq.unknowns()),
        options_(options),
        newton_(eq, solvers),
        arclength_(eq, solvers),
        trace_(arclength_.trace()),
        N_(eq.order()),
        one_farm_(at_.farms() == 1) {
    control_.adaptive = options.adaptive_steps;
    if (options.stops_only) control_.aimed = kStopsOnlyAimedShare;
  }

  StableBranch run(const FlowState& start) {
    p_.x = start;
    if (options_.from_lambda == 0.0) p_.x.slip.assign(at_.farms(), 0.0);
    p_.lambda = options_.from_lambda;
    const bool solved = options_.start_solved && options_.from_lambda > 0.0;
    if (!solved && !solve_base()) return finish(BranchEnd::kNoBaseSolution);
    if (options_.keep_path) branch_.path.push_back({p_.lambda, p_.x, true, {}});
    // With several farms the network's fold shows in the sign of its
    // determinant at fixed slips; with one, in the slip part of the tangent.
    base_sign_ = one_farm_ ? 1 : arclength_.network_sign(p_.x, p_.lambda);
    const bool tangent_known = quick_to_stops();
    if (next_stop_ == options_.stops.size() && !options_.to_end) return finish(BranchEnd::kNone);
    if (!first_tangent(tangent_known)) return finish(BranchEnd::kStalled);
    return finish(trace_to_end());
  }

 private:
  StableBranch finish(BranchEnd end) {
    branch_.end = end;
    branch_.factorisations = arclength_.factorisations() + newton_.factorisations();
    return std::move(branch_);
  }

  // The solution at the start's lambda from the start, or else from a flat
  // start: every PQ bus at 1 p.u., every angle 0.
  bool solve_base() {
    const FlowState from_file = p_.x;
    if (newton_.solve(p_.x, p_.lambda).converged) return true;
    p_.x = from_file;
    const Network& net = eq_.network();
    for (int i = 0; i < net.bus_count(); ++i) {
      if (net.buses[i].type == BusType::kPQ) p_.x.V[i] = 1.0;
      p_.x.theta[i] = 0.0;
    }
    return newton_.solve(p_.x, p_.lambda).converged;
  }

  // dx/dlambda at x from Newton's last Jacobian.
  bool natural_tangent(const FlowState& x, std::vector<double>& v) {
    const std::vector<double> F_lambda = eq_.lambda_column(x);
    v.assign(N_, 0.0);
    for (int k = 0; k < N_; ++k) v[k] = -F_lambda[k];
    return newton_.solve_with_last_jacobian(x, v);
  }

  static std::vector<double> with_lambda(const std::vector<double>& v) {
    std::vector<double> t;
    t.reserve(v.size() + 1);  // a copy of v has no room for the one more
    t.assign(v.begin(), v.end());
    t.push_back(1.0);
    return t;
  }

  // The quick way, where the branch rises steeply in lambda (as it does far
  // from its end): the predictor along the tangent dx/dlambda to the next
  // stop, Newton there at that lambda, and the same checks as a step of the
  // trace (the corrector near its predictor, the tangent turned little, for
  // one farm its slip still moving the same way).  The first that fails
  // hands over to the trace.  Not where quantities are monitored, whose
  // crossings only the trace sees.  True where v_ is dx/dlambda at p.
  bool quick_to_stops() {
    if (!options_.monitors.empty()) return false;
    bool quick = natural_tangent(p_.x, v_);
    while (quick && next_stop_ < options_.stops.size()) {
      const double target = options_.stops[next_stop_];
      const double d_lambda = target - p_.lambda;
      Point q;
      q.x = p_.x;
      eq_.apply(q.x, v_, d_lambda);
      q.lambda = target;
      const FlowState predicted = q.x;
      const ExactResult solved = newton_.solve(q.x, target);
      std::vector<double> w;
      const std::vector<double> t_p = with_lambda(v_);
      const double length = std::fabs(d_lambda) * std::sqrt(trace_.dot(t_p, t_p));
      const std::vector<double> moved = trace_.difference(q, predicted, target);
      quick = solved.converged && solved.iterations <= kCorrectorIterations &&
              std::sqrt(trace_.dot(moved, moved)) <= kLargestCorrection * length + kCorrectorTolerance &&
              natural_tangent(q.x, w);
      if (quick) {
        const std::vector<double> t_q = with_lambda(w);
        const double turn = trace_.dot(t_p, t_q) / std::sqrt(trace_.dot(t_p, t_p) * trace_.dot(t_q, t_q));
        const bool no_fold = one_farm_ ? (v_[at_.slip(0)] < 0) == (w[at_.slip(0)] < 0)
                                       : arclength_.network_sign(q.x, q.lambda) == base_sign_;
        quick = turn >= kSmallestTurn && no_fold;
      }
      if (!quick) return false;  // Newton's last Jacobian is q's
      branch_.stops.push_back({target, q.x, true, {}});
      if (options_.keep_path) branch_.path.push_back({q.lambda, q.x, true, w});
      p_.x = std::move(q.x);
      p_.lambda = target;
      v_ = std::move(w);
      ++next_stop_;
    }
    return quick;
  }

  // The unit tangent at p: with adaptive steps from Newton's dx/dlambda where
  // it is p's, unfactored; else factorised.
  bool first_tangent(bool tangent_known) {
    if (options_.adaptive_steps && tangent_known) {
      p_.t = with_lambda(v_);
      trace_.renormalise(p_.t);
    } else if (!arclength_.tangent(p_, nullptr)) {
      return false;
    }
    if (options_.keep_path && branch_.path.back().dx_dlambda.empty())
      branch_.path.back().dx_dlambda = trace_.per_lambda(p_.t);
    return true;
  }

  // The state at `lambda` between a and b on the rising branch (b at
  // arclength h_ab from a): where the branch is well inclined to lambda,
  // Newton at that lambda from the line between the two; near the nose, the
  // point located on the branch first, so that Newton cannot reach the other
  // side.
  bool solve_stop(const Point& a, double h_ab, const Point& b, double lambda) {
    Point s;
    if (b.t[N_] * std::sqrt(trace_.weight(N_)) > kSteepBranch) {
      const double share = (lambda - a.lambda) / (b.lambda - a.lambda);
      s.x = a.x;
      for (std::size_t i = 0; i < s.x.V.size(); ++i) {
        s.x.V[i] += share * (b.x.V[i] - a.x.V[i]);
        s.x.theta[i] += share * (b.x.theta[i] - a.x.theta[i]);
      }
      for (std::size_t f = 0; f < s.x.slip.size(); ++f) s.x.slip[f] += share * (b.x.slip[f] - a.x.slip[f]);
    } else {
      double ignored = 0.0;
      s = locate(arclength_, a, h_ab, b, [&](const Point& x) { return lambda - x.lambda; }, &ignored);
    }
    if (!newton_.solve(s.x, lambda).converged) return false;
    branch_.stops.push_back({lambda, s.x, true, {}});
    return true;
  }

  // The stops up to `lambda`, between a and b.
  void solve_stops_to(double lambda, const Point& a, double h_ab, const Point& b) {
    while (next_stop_ < options_.stops.size() && options_.stops[next_stop_] <= lambda) {
      if (!solve_stop(a, h_ab, b, options_.stops[next_stop_])) break;
      ++next_stop_;
    }
  }

  // The network's fold function: the slip part of the tangent for one farm,
  // the determinant's sign against the base's for several.
  double network_fold(const Point& x) {
    return one_farm_ ? fold_function(x, at_) : static_cast<double>(arclength_.network_sign(x.x, x.lambda) * base_sign_);
  }

  // A monitored quantity that crosses 0 between p and q (from <= 0 to > 0):
  // the first of them located, its distance along p's tangent in *at.  They
  // are taken in the order the line through their values at p and q puts
  // their crossings; once one is located, another that has not crossed yet
  // at its point crosses after it and is not located.
  bool first_crossing(const Point& p, double h, const Point& q, Point* crossing, double* at, int* which) {
    std::vector<std::pair<double, std::size_t>> crossed;  // (the line's share of the step, monitor)
    for (std::size_t k = 0; k < options_.monitors.size(); ++k) {
      const BranchOptions::Monitor& watched = options_.monitors[k];
      const double before = watched(p.x, p.lambda), after = watched(q.x, q.lambda);
      if (before <= 0.0 && after > 0.0) crossed.push_back({before / (before - after), k});
    }
    std::stable_sort(crossed.begin(), crossed.end());
    bool found = false;
    for (const auto& [share, k] : crossed) {
      const BranchOptions::Monitor& watched = options_.monitors[k];
      if (found && !(watched(crossing->x, crossing->lambda) > 0.0)) continue;
      double ignored = 0.0, u = h;
      auto below = [&](const Point& z) { return -watched(z.x, z.lambda); };
      Point located = locate(arclength_, p, h, q, below, &ignored, &u);
      if (found && u >= *at) continue;
      found = true;
      *crossing = std::move(located);
      *at = u;
      *which = static_cast<int>(k);
    }
    return found;
  }

  // The end of the branch between p and q where an event turned there: the
  // nose, a fold of the network, or both within the step.
  BranchEnd locate_end(const Point& q, double h, bool nose, bool fold, Point* end, double* end_at,
                       double* lambda_max) {
    *end_at = h;  // the end's distance from p along p's tangent
    if (fold && !nose) {
      *end = locate(arclength_, p_, h, q, [&](const Point& x) { return network_fold(x); }, lambda_max, end_at,
                    options_.fold_lambda_cell);
      *lambda_max = end->lambda;
      return BranchEnd::kNetworkFold;
    }
    // Where a fold turns in the same step, the nose (and, with adaptive
    // steps, the fold too) is located closely, to tell which comes first.
    const double top_cell = fold ? 0.0 : options_.nose_lambda_cell;
    *end = locate(arclength_, p_, h, q, [&](const Point& x) { return nose_function(x, N_); }, lambda_max, end_at,
                  0.0, top_cell);
    // Located closely, the top is the located point's lambda: the largest
    // seen would favour the trial whose rounding lifted it most (where a
    // branch of tiny impedance leaves lambda's last digits to rounding).
    if (!(top_cell > 0.0)) *lambda_max = end->lambda;
    if (!fold) return BranchEnd::kNose;
    // Where both turn within one step, the fold ends the branch if it lies
    // before the nose or at it (a fold that is also the top of lambda).
    double fold_lambda = 0.0;
    double fold_at = h;
    Point at_fold = locate(arclength_, p_, h, q, [&](const Point& x) { return network_fold(x); }, &fold_lambda,
                           &fold_at, options_.adaptive_steps ? 0.0 : options_.fold_lambda_cell);
    if (fold_at > *end_at + kSameEvent * std::fabs(h)) return BranchEnd::kNose;
    *end = std::move(at_fold);
    *end_at = fold_at;
    *lambda_max = std::max(*lambda_max, end->lambda);
    return BranchEnd::kNetworkFold;
  }

  // The trace from p in arclength to the end of the branch (and with
  // beyond_end, on past it).
  BranchEnd trace_to_end() {
    const double last_stop = options_.stops.empty() ? 0.0 : options_.stops.back();
    // The first step aims straight at the last stop (most farms get there in
    // one), or a whole lambda scale on where the trace goes to the end.
    first_step_ = std::max(last_stop - p_.lambda, eq_.lambda_scale()) / p_.t[N_];
    const double largest_step = options_.to_end ? std::numeric_limits<double>::infinity() : first_step_;
    h_ = first_step_;
    // One farm's end found with its slip as the parameter, once the slip leads.
    bool by_slip = options_.adaptive_steps && one_farm_ && options_.beyond_end <= 0.0 && options_.monitors.empty();
    for (int steps = 0; steps < kMaxSteps; ++steps) {
      Point q;
      int iterations = 0;
      double share = -1.0;
      if (!arclength_.step(p_, h_, q, &iterations, true, h_previous_ > 0.0 ? &previous_ : nullptr, h_previous_,
                           &share)) {
        just_cut_ = true;
        h_ = control_.cut(h_, share);
        if (std::fabs(h_) < kSmallestStep * first_step_) return BranchEnd::kStalled;
        continue;
      }
      // An event between p and q ends the branch there.
      Point end;
      double end_at = h_;
      double lambda_max = 0.0;
      int crossed = -1;
      const bool nose = nose_function(q, N_) <= 0.0;
      const bool fold = one_farm_ ? fold_function(p_, at_) > 0.0 && fold_function(q, at_) <= 0.0
                                  : arclength_.network_sign(q.x, q.lambda) != base_sign_;
      BranchEnd kind = BranchEnd::kNone;
      if (nose || fold) kind = locate_end(q, h_, nose, fold, &end, &end_at, &lambda_max);
      Point crossing;
      double crossing_at = h_;
      if (first_crossing(p_, h_, q, &crossing, &crossing_at, &crossed) &&
          (kind == BranchEnd::kNone || crossing_at < end_at)) {
        kind = BranchEnd::kCrossing;
        end = std::move(crossing);
        end_at = crossing_at;
        lambda_max = end.lambda;
      }
      if (kind != BranchEnd::kNone) {
        // Stops below the end were passed on the rising side.
        solve_stops_to(lambda_max, p_, end_at, end);
        branch_.lambda_max = lambda_max;
        branch_.at_end = end.x;
        branch_.crossed = crossed;
        if (options_.keep_path) branch_.path.push_back({end.lambda, end.x, true, {}});
        if (options_.beyond_end <= 0.0 || !options_.keep_path || kind == BranchEnd::kCrossing) return kind;
        p_ = std::move(end);
        beyond_end(std::min(h_, options_.beyond_end / 20), just_cut_);
        return kind;
      }
      solve_stops_to(q.lambda, p_, h_, q);
      if (options_.keep_path) branch_.path.push_back({q.lambda, q.x, true, trace_.per_lambda(q.t)});
      if (next_stop_ == options_.stops.size() && !options_.to_end) return BranchEnd::kNone;
      previous_ = std::move(p_);
      h_previous_ = h_;
      p_ = std::move(q);
      trace_.set_lambda_weight(p_.lambda);
      trace_.renormalise(p_.t);
      if (by_slip && next_stop_ == options_.stops.size() && trace_.share(p_.t, at_.slip(0)) >= kSlipLeads) {
        by_slip = false;  // once: a stage handed back goes on in arclength
        SlipStage stage(arclength_, at_, options_);
        const double last_ds = p_.x.slip[0] - previous_.x.slip[0];
        if (stage.to_nose(p_, h_, last_ds, branch_.path, &end, &lambda_max)) {
          branch_.lambda_max = lambda_max;
          branch_.at_end = end.x;
          if (options_.keep_path) branch_.path.push_back({end.lambda, end.x, true, {}});
          return BranchEnd::kNose;
        }
        trace_.set_lambda_weight(p_.lambda);
        trace_.renormalise(p_.t);
        h_previous_ = 0.0;
        just_cut_ = true;
        continue;
      }
      h_ = std::min(control_.grown(h_, share, iterations, just_cut_), largest_step);
      just_cut_ = false;
    }
    return BranchEnd::kStalled;
  }

  // Past the end, for a plot: the trace goes on beyond_end along the curve
  // (or until lambda falls to 0), in plain doubling steps from h (not
  // doubled at once after a cut).
  void beyond_end(double h, bool just_cut) {
    const StepControl doubling{false};
    h_previous_ = 0.0;
    double travelled = 0.0;
    for (int steps = 0; steps < kMaxSteps; ++steps) {
      Point q;
      int iterations = 0;
      if (!arclength_.step(p_, h, q, &iterations, true, h_previous_ > 0.0 ? &previous_ : nullptr, h_previous_)) {
        just_cut = true;
        h = doubling.cut(h, -1.0);
        if (std::fabs(h) < kSmallestStep * first_step_) return;
        continue;
      }
      travelled += h;
      branch_.path.push_back({q.lambda, q.x, false, {}});
      previous_ = std::move(p_);
      h_previous_ = h;
      p_ = std::move(q);
      if (travelled >= options_.beyond_end || p_.lambda <= 0.0) return;
      h = std::min(doubling.grown(h, -1.0, iterations, just_cut), options_.beyond_end / 20);
      just_cut = false;
    }
  }

  FlowEquations& eq_;
  const Unknowns& at_;
  const BranchOptions& options_;
  ExactNewton newton_;
  Arclength arclength_;
  BranchTrace& trace_;
  const int N_;
  const bool one_farm_;
  StepControl control_;
  StableBranch branch_;
  Point p_;                  // the trace's point
  Point previous_;           // the point before p, h_previous_ behind it
  double h_previous_ = 0.0;
  double h_ = 0.0;           // the next step
  double first_step_ = 0.0;
  bool just_cut_ = false;    // a step cut back is not grown at once
  std::size_t next_stop_ = 0;
  std::vector<double> v_;    // dx/dlambda at p on the quick way
  int base_sign_ = 1;
};

}  // namespace

StableBranch follow_stable_branch(FlowEquations& eq, const LinearSolverFactory& solvers,
                                  const BranchOptions& options, const FlowState& start) {
  return ArclengthRun(eq, solvers, options).run(start);
}

TraceToEnd::TraceToEnd(FlowEquations& equations, const LinearSolverFactory& solvers)
    : eq_(equations), solvers_(solvers) {}

TraceToEnd::~TraceToEnd() = default;

StableBranch TraceToEnd::follow(const FlowState& start, const EndOptions& options) {
  local_.reset();
  if (eq_.farms().size() == 1) {
    OneFarmOptions local;
    local.lambda_cell = options.lambda_cell;
    local.keep_path = options.keep_path;
    local.until = options.until;
    local.stop = options.stop;
    local.from_lambda = options.from_lambda;
    auto trace = std::make_unique<OneFarmBranch>(eq_, solvers_);
    StableBranch branch = trace->follow(start, local);
    if (ends_stable_branch(branch.end) || (branch.end == BranchEnd::kNone && branch.lambda_max > options.until)) {
      local_ = std::move(trace);
      return branch;
    }
    // A start off the stable side is no start for the arclength trace either.
    if (options.from_lambda > 0.0 && branch.end == BranchEnd::kNoBaseSolution) return branch;
  }
  return follow_stable_branch(eq_, solvers_, arclength_to_end(options), start);
}

BranchOptions arclength_to_end(const EndOptions& options) {
  BranchOptions arclength;
  arclength.stops.clear();
  arclength.to_end = true;
  arclength.keep_path = options.keep_path;
  arclength.fold_lambda_cell = options.lambda_cell;
  arclength.nose_lambda_cell = options.lambda_cell;
  arclength.adaptive_steps = true;
  arclength.from_lambda = options.from_lambda;
  return arclength;
}

bool TraceToEnd::solve_at(double lambda, FlowState& x, std::vector<double>& slope) {
  if (local_) return local_->solve_at(lambda, x, slope);
  if (!newton_) newton_ = std::make_unique<ExactNewton>(eq_, solvers_);
  if (!newton_->solve(x, lambda).converged) return false;
  // The slope from Newton's last Jacobian: J dx/dlambda = -dF/dlambda.
  slope = eq_.lambda_column(x);
  for (double& v : slope) v = -v;
  if (!newton_->solve_with_last_jacobian(x, slope)) slope.clear();
  return true;
}

StableBranch follow_to_end(FlowEquations& eq, const LinearSolverFactory& solvers, const EndOptions& options,
                           const FlowState& start) {
  return TraceToEnd(eq, solvers).follow(start, options);
}

}  // namespace windflow
