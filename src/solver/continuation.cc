#include "solver/continuation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "solver/exact_newton.h"
#include "solver/layout.h"

namespace windflow {
namespace {

double norm2(const std::vector<double>& F) {
  double sum = 0.0;
  for (double f : F) sum += f * f;
  return sum;
}

// A corrector that has not converged in this many steps is off the branch.
constexpr int kCorrectorIterations = 8;
constexpr double kCorrectorTolerance = 1e-10;
// A step is taken where the corrector moved less than this part of it and the
// tangent turned by less than acos(kSmallestTurn).
constexpr double kLargestCorrection = 0.2;
constexpr double kSmallestTurn = 0.98;
// Steps halve down to this part of the first before the trace gives up.
constexpr double kSmallestStep = 1e-9;
constexpr int kMaxSteps = 2000;
// Events are located until the bracket in arclength is this small against
// the step, or the event's function this small.
constexpr double kEventBracket = 1e-13;
constexpr int kEventIterations = 100;
// A fold and a nose located within this part of the step are one point.
constexpr double kSameEvent = 1e-6;
// Where the lambda part of the unit tangent is above this, the branch rises
// steeply enough in lambda for Newton at a fixed lambda to stay on it.
constexpr double kSteepBranch = 0.1;
// Steps sized by the tangent's turn (BranchOptions::stops_only) aim at this
// part of the largest turn a step may take; the turn grows with the step.
constexpr double kAimedTurnShare = 0.45;
// The factor of the next step after one taken, and after one refused for
// its turn.
constexpr double kLeastGrowth = 0.5;
constexpr double kMostGrowth = 2.0;
constexpr double kLeastCut = 0.25;
constexpr double kMostCut = 0.5;

// The step that turns the tangent by kAimedTurnShare of the largest turn, as a
// factor of one that turned it by acos(turn), the turn taken as growing with
// the step.
double step_for_turn(double turn) {
  const double largest = std::acos(kSmallestTurn);
  const double angle = std::acos(std::min(1.0, std::max(-1.0, turn)));
  return angle > 0.0 ? kAimedTurnShare * largest / angle : kMostGrowth;
}

// A point of the trace: the state, lambda, and the unit tangent there.
struct Point {
  FlowState x;
  double lambda = 0.0;
  std::vector<double> t;  // d(unknowns, lambda)/ds, unit in the weighted norm
};

class Tracer {
 public:
  Tracer(FlowEquations& eq, const LinearSolverFactory& solvers)
      : eq_(eq),
        N_(eq.order()),
        M_(eq.bordered_pattern()),
        lu_(solvers(N_ + 1)),
        Jn_(eq.network_pattern()),
        network_lu_(solvers(eq.unknowns().network_order())),
        F_(N_, 0.0),
        weight_(N_ + 1, 1.0) {
    // A slip counts in units of its machine's critical slip, so that the trace
    // sees the slips and the voltages alike.
    for (int f = 0; f < eq.unknowns().farms(); ++f) {
      const WindFarm& m = eq.farms()[f].farm;
      const double critical = m.R2 / (m.X1 + m.X2);
      weight_[eq.unknowns().slip(f)] = 1.0 / (critical * critical);
    }
    set_lambda_weight(0.0);
  }

  // lambda in units of its own scale (a farm's size in units of its N), or of
  // its value where it has grown beyond it, so that far out along lambda the
  // branch's turn at its end stays a turn of a few steps.
  void set_lambda_weight(double lambda) {
    const double scale = std::max(eq_.lambda_scale(), std::fabs(lambda));
    weight_[N_] = 1.0 / (scale * scale);
  }

  // The tangent of p made a unit again in the present measure.
  void renormalise(Point& p) const {
    const double norm = std::sqrt(dot(p.t, p.t));
    for (double& v : p.t) v /= norm;
  }

  int factorisations() const { return factorisations_; }

  double dot(const std::vector<double>& a, const std::vector<double>& b) const {
    double sum = 0.0;
    for (int k = 0; k <= N_; ++k) sum += weight_[k] * a[k] * b[k];
    return sum;
  }

  // The tangent at p, oriented along `along` (or towards rising lambda).
  bool tangent(Point& p, const std::vector<double>* along) {
    std::vector<double> row(N_ + 1, 0.0);
    if (along)
      for (int k = 0; k <= N_; ++k) row[k] = weight_[k] * (*along)[k];
    else
      row[N_] = 1.0;
    eq_.bordered_jacobian(p.x, p.lambda, row, M_);
    ++factorisations_;
    std::vector<double> t(N_ + 1, 0.0);
    t[N_] = 1.0;
    if (!lu_->factor(M_) || !lu_->solve(t)) return false;
    const double norm = std::sqrt(dot(t, t));
    if (!(norm > 0.0) || !std::isfinite(norm)) return false;
    for (double& v : t) v /= norm;
    if (along ? dot(t, *along) < 0.0 : t[N_] < 0.0)
      for (double& v : t) v = -v;
    p.t = std::move(t);
    return true;
  }

  // The point of the branch on the hyperplane through `from` + h t(from)
  // normal to t(from), and its tangent.  False where the corrector does not
  // converge or leaves the neighbourhood of its predictor.
  //
  // With the point before `from` (at `h_before` behind it) the predictor bends
  // as the branch does: the quadratic through the two points with from's
  // tangent, brought back onto the hyperplane.
  // *turn gets the cosine of the tangent's turn where the corrector closed in.
  bool step(const Point& from, double h, Point& to, int* iterations = nullptr, bool strict = true,
            const Point* before = nullptr, double h_before = 0.0, double* turn = nullptr) {
    to.x = from.x;
    to.lambda = from.lambda;
    advance(to, from.t, h);
    if (before && h_before > 0.0) {
      // c = (z_before - z_from + h_before t) / h_before^2, less its part along t.
      std::vector<double> c = difference(*before, from.x, from.lambda);
      for (int k = 0; k <= N_; ++k) c[k] = (c[k] + h_before * from.t[k]) / (h_before * h_before);
      const double along = dot(c, from.t);
      for (int k = 0; k <= N_; ++k) c[k] -= along * from.t[k];
      advance(to, c, h * h);
    }
    const FlowState x_pred = to.x;
    const double lambda_pred = to.lambda;
    std::vector<double> row(N_ + 1);
    for (int k = 0; k <= N_; ++k) row[k] = weight_[k] * from.t[k];
    std::vector<double> dz(N_ + 1);
    int it = 0;
    double largest = eq_.residual(to.x, to.lambda, F_);
    for (;; ++it) {
      if (!std::isfinite(largest)) return false;
      if (std::fabs(largest) <= kCorrectorTolerance && it > 0) break;
      if (it == kCorrectorIterations) return false;
      eq_.bordered_jacobian(to.x, to.lambda, row, M_);
      ++factorisations_;
      for (int k = 0; k < N_; ++k) dz[k] = -F_[k];
      dz[N_] = 0.0;  // the plane: the correction stays on it
      if (!lu_->factor(M_) || !lu_->solve(dz)) return false;
      // A corrector that does not close in on the branch from the start is
      // given up at once: the step is too long for the branch's bend.
      const double before = norm2(F_);
      advance(to, dz, 1.0);
      largest = eq_.residual(to.x, to.lambda, F_);
      if (!(norm2(F_) < before)) return false;
    }
    if (iterations) *iterations = it;
    // How far the corrector moved from its predictor.
    std::vector<double> moved = difference(to, x_pred, lambda_pred);
    if (strict && std::sqrt(dot(moved, moved)) > kLargestCorrection * std::fabs(h)) return false;
    if (!tangent(to, &from.t)) return false;
    const double turned = dot(to.t, from.t);
    if (turn) *turn = turned;
    return !strict || turned >= kSmallestTurn;
  }

  // z + h dz, dz laid out as the unknowns and lambda last.
  void advance(Point& p, const std::vector<double>& dz, double h) const {
    eq_.apply(p.x, dz, h);
    p.lambda += h * dz[N_];
  }

  std::vector<double> difference(const Point& p, const FlowState& x, double lambda) const {
    std::vector<double> d(N_ + 1, 0.0);
    const Unknowns& at = eq_.unknowns();
    for (int i = 0; i < eq_.network().bus_count(); ++i) {
      if (at.angle(i) >= 0) d[at.angle(i)] = p.x.theta[i] - x.theta[i];
      if (at.voltage(i) >= 0) d[at.voltage(i)] = p.x.V[i] - x.V[i];
    }
    for (int f = 0; f < at.farms(); ++f) d[at.slip(f)] = p.x.slip[f] - x.slip[f];
    d[N_] = p.lambda - lambda;
    return d;
  }

  int N() const { return N_; }
  double weight(int k) const { return weight_[k]; }

  // The sign of the determinant of the network at fixed slips, 0 where it is
  // singular: it turns where the network folds.
  int network_sign(const FlowState& x, double lambda) {
    eq_.network_jacobian(x, lambda, Jn_);
    ++factorisations_;
    return network_lu_->factor(Jn_) ? network_lu_->determinant_sign() : 0;
  }

 private:
  FlowEquations& eq_;
  int N_;
  SparseMatrix M_;
  std::unique_ptr<LinearSolver> lu_;
  SparseMatrix Jn_;
  std::unique_ptr<LinearSolver> network_lu_;
  std::vector<double> F_;
  std::vector<double> weight_;
  int factorisations_ = 0;
};

// The lambda part of the tangent: it turns negative past the nose.
double nose_function(const Point& p, int N) { return p.t[N]; }

// For one farm, the slip part of the tangent: it turns back at a network fold,
// where the network at fixed slip is singular.
double fold_function(const Point& p, const Unknowns& at) { return -p.t[at.slip(0)]; }

// The zero of g between a (g > 0) and b, the point h along a's tangent
// (g < 0), by false position (Illinois).  Returns the point nearest the zero,
// or the best of the bracket where the corrector fails inside it, and in
// *at its distance along a's tangent.
template <typename G>
Point locate(Tracer& tracer, const Point& a, double h, const Point& b, G g, double* lambda_max, double* at = nullptr,
             double lambda_cell = 0.0) {
  double lo = 0.0, g_lo = g(a), lambda_lo = a.lambda;
  double hi = h, g_hi = g(b), lambda_hi = b.lambda;
  Point best = std::fabs(g_lo) < std::fabs(g_hi) ? a : b;
  double best_at = std::fabs(g_lo) < std::fabs(g_hi) ? 0.0 : h;
  *lambda_max = std::max(a.lambda, b.lambda);
  int side = 0;
  for (int it = 0; it < kEventIterations && hi - lo > kEventBracket * h; ++it) {
    if (lambda_cell > 0.0 && std::floor(lambda_lo / lambda_cell) == std::floor(lambda_hi / lambda_cell)) break;
    double sigma = (lo * g_hi - hi * g_lo) / (g_hi - g_lo);
    if (!(sigma > lo && sigma < hi)) sigma = (lo + hi) / 2;
    Point p;
    if (!tracer.step(a, sigma, p, nullptr, false)) {
      // Inside the bracket the branch exists: take the smaller step again.
      hi = sigma;
      continue;
    }
    *lambda_max = std::max(*lambda_max, p.lambda);
    const double value = g(p);
    if (std::fabs(value) < std::fabs(g(best))) {
      best = p;
      best_at = sigma;
    }
    if (value == 0.0) break;
    if (value > 0) {
      lo = sigma;
      g_lo = value;
      lambda_lo = p.lambda;
      if (side == 1) g_hi /= 2;
      side = 1;
    } else {
      hi = sigma;
      g_hi = value;
      lambda_hi = p.lambda;
      if (side == -1) g_lo /= 2;
      side = -1;
    }
  }
  if (at) *at = best_at;
  return best;
}

bool solve_base(ExactNewton& newton, FlowState& x) {
  FlowState from_file = x;
  if (newton.solve(x, 0.0).converged) return true;
  // A flat start: every PQ bus at 1 p.u., every angle 0.
  x = from_file;
  const Network& net = newton.equations().network();
  for (int i = 0; i < net.bus_count(); ++i) {
    if (net.buses[i].type == BusType::kPQ) x.V[i] = 1.0;
    x.theta[i] = 0.0;
  }
  return newton.solve(x, 0.0).converged;
}

}  // namespace

StableBranch follow_stable_branch(FlowEquations& eq, const LinearSolverFactory& solvers,
                                  const BranchOptions& options, const FlowState& start) {
  StableBranch branch;
  ExactNewton newton(eq, solvers);
  Tracer tracer(eq, solvers);
  const int N = tracer.N();
  const Unknowns& at = eq.unknowns();
  const bool one_farm = at.farms() == 1;
  // With several farms the network's fold shows in the sign of its
  // determinant at fixed slips; with one, in the slip part of the tangent.
  auto finish = [&](BranchEnd end) {
    branch.end = end;
    branch.factorisations = tracer.factorisations() + newton.factorisations();
    return branch;
  };

  Point p;
  p.x = start;
  p.x.slip.assign(at.farms(), 0.0);
  if (!solve_base(newton, p.x)) return finish(BranchEnd::kNoBaseSolution);
  p.lambda = 0.0;
  if (options.keep_path) branch.path.push_back({p.lambda, p.x, true});
  std::size_t next_stop = 0;

  // The quick way, where the branch rises steeply in lambda (as it does far
  // from its end): the predictor along the tangent dx/dlambda to the next
  // stop, Newton there at that lambda, and the same checks as a step of the
  // trace (the corrector near its predictor, the tangent turned little, for
  // one farm its slip still moving the same way).  The first that fails
  // hands over to the trace.
  auto natural_tangent = [&](const FlowState& x, std::vector<double>& v) {
    const std::vector<double> F_lambda = eq.lambda_column(x);
    v.assign(N, 0.0);
    for (int k = 0; k < N; ++k) v[k] = -F_lambda[k];
    return newton.solve_with_last_jacobian(x, v);
  };
  auto with_lambda = [&](const std::vector<double>& v) {
    std::vector<double> t(v);
    t.push_back(1.0);
    return t;
  };
  const int base_sign = one_farm ? 1 : tracer.network_sign(p.x, p.lambda);
  std::vector<double> v;
  bool quick = natural_tangent(p.x, v);
  while (quick && next_stop < options.stops.size()) {
    const double target = options.stops[next_stop];
    const double d_lambda = target - p.lambda;
    Point q;
    q.x = p.x;
    eq.apply(q.x, v, d_lambda);
    q.lambda = target;
    const FlowState predicted = q.x;
    const ExactResult solved = newton.solve(q.x, target);
    std::vector<double> w;
    const std::vector<double> t_p = with_lambda(v);
    const double length = std::fabs(d_lambda) * std::sqrt(tracer.dot(t_p, t_p));
    const std::vector<double> moved = tracer.difference(q, predicted, target);
    quick = solved.converged && solved.iterations <= kCorrectorIterations &&
            std::sqrt(tracer.dot(moved, moved)) <= kLargestCorrection * length + kCorrectorTolerance &&
            natural_tangent(q.x, w);
    if (quick) {
      const std::vector<double> t_q = with_lambda(w);
      const double turn = tracer.dot(t_p, t_q) / std::sqrt(tracer.dot(t_p, t_p) * tracer.dot(t_q, t_q));
      const bool no_fold =
          one_farm ? (v[at.slip(0)] < 0) == (w[at.slip(0)] < 0) : tracer.network_sign(q.x, q.lambda) == base_sign;
      quick = turn >= kSmallestTurn && no_fold;
    }
    if (!quick) break;
    branch.stops.push_back({target, q.x, true});
    if (options.keep_path) branch.path.push_back({q.lambda, q.x, true});
    p.x = std::move(q.x);
    p.lambda = target;
    v = std::move(w);
    ++next_stop;
  }
  if (next_stop == options.stops.size() && !options.to_end) return finish(BranchEnd::kNone);
  if (!tracer.tangent(p, nullptr)) return finish(BranchEnd::kStalled);

  const double last_stop = options.stops.empty() ? 0.0 : options.stops.back();
  // The first step aims straight at the last stop (most farms get there in
  // one), or a whole lambda scale on where the trace goes to the end.
  const double first_step = std::max(last_stop - p.lambda, eq.lambda_scale()) / p.t[N];
  const double largest_step = options.to_end ? std::numeric_limits<double>::infinity() : first_step;
  double h = first_step;
  double travelled_beyond = -1.0;  // >= 0 once past the end
  // The state at `lambda` between p and q on the rising branch (q at arclength
  // h from p): where the branch is well inclined to lambda, Newton at that
  // lambda from the line between the two; near the nose, the point located on
  // the branch first, so that Newton cannot reach the other side.
  auto solve_stop = [&](const Point& a, double h_ab, const Point& b, double lambda) {
    Point s;
    if (b.t[N] * std::sqrt(tracer.weight(N)) > kSteepBranch) {
      const double share = (lambda - a.lambda) / (b.lambda - a.lambda);
      s.x = a.x;
      for (std::size_t i = 0; i < s.x.V.size(); ++i) {
        s.x.V[i] += share * (b.x.V[i] - a.x.V[i]);
        s.x.theta[i] += share * (b.x.theta[i] - a.x.theta[i]);
      }
      for (std::size_t f = 0; f < s.x.slip.size(); ++f) s.x.slip[f] += share * (b.x.slip[f] - a.x.slip[f]);
    } else {
      double ignored = 0.0;
      s = locate(tracer, a, h_ab, b, [&](const Point& x) { return lambda - x.lambda; }, &ignored);
    }
    if (!newton.solve(s.x, lambda).converged) return false;
    branch.stops.push_back({lambda, s.x, true});
    return true;
  };

  bool just_cut = false;  // a step cut back is not doubled at once
  Point previous;           // the point before p, h_previous behind it
  double h_previous = 0.0;
  const bool by_turn = options.stops_only && !options.to_end && !options.keep_path;
  for (int steps = 0; steps < kMaxSteps; ++steps) {
    Point q;
    int iterations = 0;
    double turn = 2.0;  // none: the corrector did not close in
    if (!tracer.step(p, h, q, &iterations, true, h_previous > 0.0 ? &previous : nullptr, h_previous, &turn)) {
      just_cut = true;
      h *= by_turn && turn <= 1.0 ? std::min(kMostCut, std::max(kLeastCut, step_for_turn(turn))) : 0.5;
      if (std::fabs(h) < kSmallestStep * first_step) {
        if (travelled_beyond >= 0) return finish(branch.end);
        return finish(BranchEnd::kStalled);
      }
      continue;
    }
    if (travelled_beyond >= 0) {  // past the end, for the plot
      travelled_beyond += h;
      branch.path.push_back({q.lambda, q.x, false});
      previous = std::move(p);
      h_previous = h;
      p = std::move(q);
      if (travelled_beyond >= options.beyond_end || p.lambda <= 0.0) return finish(branch.end);
      if (iterations <= 3 && !just_cut) h = std::min(2 * h, options.beyond_end / 20);
      just_cut = false;
      continue;
    }
    // An event between p and q ends the branch there.
    const bool nose = nose_function(q, N) <= 0.0;
    const bool fold = one_farm ? fold_function(p, at) > 0.0 && fold_function(q, at) <= 0.0
                               : tracer.network_sign(q.x, q.lambda) != base_sign;
    // Past a nose with lambda still beyond the last stop, every stop left was
    // passed on the rising side: where only they are asked for, the nose
    // need not be found.
    if (by_turn && nose && !fold && !options.stops.empty() && q.lambda >= options.stops.back()) {
      while (next_stop < options.stops.size() && solve_stop(p, h, q, options.stops[next_stop])) ++next_stop;
      return finish(next_stop == options.stops.size() ? BranchEnd::kNone : BranchEnd::kStalled);
    }
    // The network's fold function: the slip part of the tangent for one
    // farm, the determinant's sign against the base's for several.
    auto network_fold = [&](const Point& x) {
      return one_farm ? fold_function(x, at) : static_cast<double>(tracer.network_sign(x.x, x.lambda) * base_sign);
    };
    if (nose || fold) {
      double lambda_max = 0.0;
      double end_at = h;  // the end's distance from p along p's tangent
      Point end;
      BranchEnd kind = BranchEnd::kNose;
      if (fold && !nose) {
        end = locate(tracer, p, h, q, network_fold, &lambda_max, &end_at, options.fold_lambda_cell);
        lambda_max = end.lambda;
        kind = BranchEnd::kNetworkFold;
      } else {
        end = locate(tracer, p, h, q, [&](const Point& x) { return nose_function(x, N); }, &lambda_max, &end_at);
        // Where both turn within one step, the fold ends the branch if it
        // lies before the nose or at it (a fold that is also the top of lambda).
        if (fold) {
          double fold_lambda = 0.0;
          double fold_at = h;
          Point at_fold = locate(tracer, p, h, q, network_fold, &fold_lambda, &fold_at, options.fold_lambda_cell);
          if (fold_at <= end_at + kSameEvent * std::fabs(h)) {
            end = std::move(at_fold);
            end_at = fold_at;
            lambda_max = std::max(lambda_max, end.lambda);
            kind = BranchEnd::kNetworkFold;
          }
        }
      }
      // Stops below the end were passed on the rising side.
      while (next_stop < options.stops.size() && options.stops[next_stop] <= lambda_max) {
        if (!solve_stop(p, end_at, end, options.stops[next_stop])) break;
        ++next_stop;
      }
      branch.lambda_max = lambda_max;
      branch.at_end = end.x;
      branch.end = kind;
      if (options.keep_path) branch.path.push_back({end.lambda, end.x, true});
      if (options.beyond_end <= 0.0 || !options.keep_path) return finish(kind);
      p = std::move(end);
      h_previous = 0.0;
      travelled_beyond = 0.0;
      h = std::min(h, options.beyond_end / 20);
      continue;
    }
    while (next_stop < options.stops.size() && options.stops[next_stop] <= q.lambda) {
      if (!solve_stop(p, h, q, options.stops[next_stop])) break;
      ++next_stop;
    }
    if (options.keep_path) branch.path.push_back({q.lambda, q.x, true});
    if (next_stop == options.stops.size() && !options.to_end) return finish(BranchEnd::kNone);
    previous = std::move(p);
    h_previous = h;
    p = std::move(q);
    tracer.set_lambda_weight(p.lambda);
    tracer.renormalise(p);
    if (by_turn) {
      const double growth = std::min(iterations <= 3 && !just_cut ? kMostGrowth : 1.0,
                                     std::max(kLeastGrowth, step_for_turn(turn)));
      h = std::min(growth * h, largest_step);
    } else if (iterations <= 3 && !just_cut) {
      h = std::min(2 * h, largest_step);
    }
    just_cut = false;
  }
  return finish(BranchEnd::kStalled);
}

}  // namespace windflow
