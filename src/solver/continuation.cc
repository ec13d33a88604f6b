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

// Adaptive steps: the next step is sized so that its turn and its
// corrector's move come to this share of the largest allowed, each growing
// with the step as the step itself; a step grows at most this many times,
// and one that failed is cut at least to this share and at most to that.
constexpr double kAimedShare = 0.85;
// Asked for its stops only, the trace passes near a nose as often as not
// (the farm's power beside the network's limit): a step refused there costs
// a whole corrector, so the steps aim lower.
constexpr double kStopsOnlyAimedShare = 0.45;
constexpr double kMostGrowth = 4.0;
constexpr double kLeastCut = 0.7;
constexpr double kMostCut = 0.2;
// A corrector that took more iterations than this does not let the step grow.
constexpr int kEasyCorrector = 3;
// The chord corrector: at most this many corrections, each cutting the
// squared mismatch to this share at least, before Newton takes over; one
// that took more than kEasyChord does not let the step grow.
constexpr int kChordIterations = 8;
constexpr double kChordContraction = 0.25;
// A chord closes in linearly, not quadratically as Newton whose last step
// lands far inside kCorrectorTolerance: it goes on to this one.
constexpr double kChordTolerance = 1e-11;
constexpr int kEasyChord = 4;

// How close a step came to the limits of a step: its corrector's move and
// its tangent's turn, each as the share of its largest allowed that grows in
// proportion to the step (-1 where the corrector did not converge).
struct StepMeasure {
  double share = -1.0;
};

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

  // Newton on the rows and the bordered `row`, from `to` onto the branch:
  // each correction dz keeps row . dz = 0.  False where it does not converge
  // in kCorrectorIterations or does not close in from the start.
  //
  // With `settled`, a start already within the tolerance is a solution: the
  // step that confirms it need not lower its rounding noise.
  bool correct(Point& to, const std::vector<double>& row, int* iterations, bool settled = false) {
    std::vector<double> dz(N_ + 1);
    int it = 0;
    double largest = eq_.residual(to.x, to.lambda, F_);
    for (;; ++it) {
      if (!std::isfinite(largest)) return false;
      if (std::fabs(largest) <= eq_.tolerance(kCorrectorTolerance) && it > 0) break;
      if (it == kCorrectorIterations) return false;
      eq_.bordered_jacobian(to.x, to.lambda, row, M_);
      ++factorisations_;
      for (int k = 0; k < N_; ++k) dz[k] = -F_[k];
      dz[N_] = 0.0;  // the plane: the correction stays on it
      if (!lu_->factor(M_) || !lu_->solve(dz)) return false;
      // A corrector that does not close in on the branch from the start is
      // given up at once: the step is too long for the branch's bend.
      const double before = norm2(F_);
      const bool within = std::fabs(largest) <= eq_.tolerance(kCorrectorTolerance);
      advance(to, dz, 1.0);
      largest = eq_.residual(to.x, to.lambda, F_);
      if (!(norm2(F_) < before) && !(settled && within && std::fabs(largest) <= eq_.tolerance(kCorrectorTolerance)))
        return false;
    }
    *iterations = it;
    return true;
  }

  // The chord corrector: Newton's corrections with the factorisation held
  // (that of a point near, with the same bordered row), from `to` onto the
  // branch.  False where a correction does not halve the mismatch, or
  // kChordIterations do not reach the tolerance.
  bool correct_by_chord(Point& to, int* iterations) {
    std::vector<double> dz(N_ + 1);
    double largest = eq_.residual(to.x, to.lambda, F_);
    double before = norm2(F_);
    for (int it = 0;; ++it) {
      if (!std::isfinite(largest)) return false;
      if (std::fabs(largest) <= eq_.tolerance(kChordTolerance)) {
        *iterations = it;
        return true;
      }
      if (it == kChordIterations) return false;
      for (int k = 0; k < N_; ++k) dz[k] = -F_[k];
      dz[N_] = 0.0;
      if (!lu_->solve(dz)) return false;
      advance(to, dz, 1.0);
      largest = eq_.residual(to.x, to.lambda, F_);
      const double now = norm2(F_);
      if (!(now < kChordContraction * before)) return false;
      before = now;
    }
  }

  // The first farm's slip as the trace's parameter: at p, dz/ds in p.t (its
  // slip part 1, lambda's dlambda/ds), and in *sign the sign of the
  // determinant of the system with the slip held.  With one farm that
  // system's determinant is the network's at fixed slip times the farm's row
  // by lambda, so its sign turns where the network folds.
  bool slip_tangent(Point& p, int slip, int* sign) {
    std::vector<double> row(N_ + 1, 0.0);
    row[slip] = 1.0;
    eq_.bordered_jacobian(p.x, p.lambda, row, M_);
    ++factorisations_;
    std::vector<double> t(N_ + 1, 0.0);
    t[N_] = 1.0;
    if (!lu_->factor(M_) || !lu_->solve(t)) return false;
    *sign = lu_->determinant_sign();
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
  bool step(const Point& from, double h, Point& to, int* iterations = nullptr, bool strict = true,
            const Point* before = nullptr, double h_before = 0.0, StepMeasure* measure = nullptr) {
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
    int it = 0;
    if (!correct(to, row, &it)) return false;
    if (iterations) *iterations = it;
    // How far the corrector moved from its predictor.
    std::vector<double> moved = difference(to, x_pred, lambda_pred);
    const double correction = std::sqrt(dot(moved, moved)) / (kLargestCorrection * std::fabs(h));
    if (measure) measure->share = correction;
    if (strict && correction > 1.0) return false;
    if (!tangent(to, &from.t)) return false;
    // The turn's angle, about sqrt(2 (1 - cos)), against the largest's.
    const double cosine = dot(to.t, from.t);
    const double turn = std::sqrt(std::max(0.0, 1.0 - cosine) / (1.0 - kSmallestTurn));
    if (measure) measure->share = std::max(correction, turn);
    return !strict || cosine >= kSmallestTurn;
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

// dx/dlambda from a tangent that rises in lambda, else nothing.
std::vector<double> per_lambda(const std::vector<double>& t, int N) {
  if (!(t[N] > 0.0)) return {};
  std::vector<double> d(t.begin(), t.begin() + N);
  for (double& v : d) v /= t[N];
  return d;
}

// The lambda part of the tangent: it turns negative past the nose.
double nose_function(const Point& p, int N) { return p.t[N]; }

// For one farm, the slip part of the tangent: it turns back at a network fold,
// where the network at fixed slip is singular.
double fold_function(const Point& p, const Unknowns& at) { return -p.t[at.slip(0)]; }

// The zero of g between a (g > 0) and b, the point h along a's tangent
// (g < 0), by false position (Illinois).  Returns the point nearest the zero,
// or the best of the bracket where the corrector fails inside it, and in
// *at its distance along a's tangent.
//
// With `top_cell` (for the nose), the location also stops once the largest
// lambda seen and the bound above the top lie in one cell of that size: the
// tangent lines of lambda at both ends of the bracket, as a function of the
// distance along a's tangent, meet above the top, lambda being concave there.
template <typename G>
Point locate(Tracer& tracer, const Point& a, double h, const Point& b, G g, double* lambda_max, double* at = nullptr,
             double lambda_cell = 0.0, double top_cell = 0.0) {
  double lo = 0.0, g_lo = g(a), lambda_lo = a.lambda;
  double hi = h, g_hi = g(b), lambda_hi = b.lambda;
  const int N = tracer.N();
  auto slope = [&](const Point& p) { return p.t[N] / tracer.dot(p.t, a.t); };
  double slope_lo = slope(a), slope_hi = slope(b);
  auto top_known = [&]() {
    if (!(top_cell > 0.0) || !(slope_lo > 0.0) || !(slope_hi < 0.0)) return false;
    const double meet = (lambda_hi - lambda_lo - slope_hi * (hi - lo)) / (slope_lo - slope_hi);
    const double bound = lambda_lo + slope_lo * meet;
    return bound >= *lambda_max && std::floor(*lambda_max / top_cell) == std::floor(bound / top_cell);
  };
  Point best = std::fabs(g_lo) < std::fabs(g_hi) ? a : b;
  double best_at = std::fabs(g_lo) < std::fabs(g_hi) ? 0.0 : h;
  *lambda_max = std::max(a.lambda, b.lambda);
  int side = 0;
  for (int it = 0; it < kEventIterations && hi - lo > kEventBracket * h; ++it) {
    if (lambda_cell > 0.0 && std::floor(lambda_lo / lambda_cell) == std::floor(lambda_hi / lambda_cell)) break;
    if (top_known()) break;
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
      slope_lo = slope(p);
      if (side == 1) g_hi /= 2;
      side = 1;
    } else {
      hi = sigma;
      g_hi = value;
      lambda_hi = p.lambda;
      slope_hi = slope(p);
      if (side == -1) g_lo /= 2;
      side = -1;
    }
  }
  if (at) *at = best_at;
  return best;
}

// The end of the branch with the first farm's slip as its parameter, for one
// farm where the slip leads the tangent: the nose is where lambda is at its
// largest in the slip, dlambda/ds = 0, found by false position on that
// slope with Newton at each slip from the cubic through its neighbours; a
// fold of the network turns the slip back, so the stage hands the trace back
// where the determinant of the system with the slip held turns sign (or a
// step will not converge).
constexpr double kSlipLeads = 0.1;
  // the slip's part of the unit tangent from which it leads
constexpr int kSlipSteps = 60;
constexpr double kSlipBracket = 1e-11;  // of the slip, where the nose is located closely
constexpr int kSlipLocateIterations = 60;
// Steps in the slip grow at most this many times, and towards a nose go at
// most this far past the nose that the slope's line foretells.
constexpr double kSlipGrowth = 2.0;
constexpr double kPastForetold = 1.5;

struct SlipPoint {
  Point z;  // z.t: dz/ds
  double s = 0.0;
  double slope = 0.0;  // dlambda/ds along the trace's way, > 0 while lambda rises
};

class SlipStage {
 public:
  SlipStage(Tracer& tracer, const Unknowns& at, const BranchOptions& options)
      : tracer_(tracer), N_(tracer.N()), slip_(at.slip(0)), options_(options) {}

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
    for (int k = 0; k < kSlipSteps; ++k) {
      SlipPoint next;
      int iterations = 0;
      if (!advance(now, have_before ? &before : nullptr, ds, next, &iterations)) {
        ds /= 2;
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
      double grown = iterations <= 2 ? kSlipGrowth * ds : ds;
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
    if (!tracer_.slip_tangent(q.z, slip_, sign)) return false;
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
    tracer_.advance(next.z, now.z.t, ds);
    std::vector<double> bend;
    if (before) {
      bend.assign(N_ + 1, 0.0);
      for (int k = 0; k <= N_; ++k) bend[k] = (now.z.t[k] - before->z.t[k]) / (now.s - before->s) / 2;
      tracer_.advance(next.z, bend, ds * ds);
    }
    next.z.x.slip[0] = now.s + ds;
    return correct_near(next, now, ds, iterations);
  }

  bool correct_near(SlipPoint& q, const SlipPoint& from, double ds, int* iterations) {
    const Point predicted = q.z;
    if (!onto_branch(q.z, iterations)) return false;
    const std::vector<double> moved = tracer_.difference(q.z, predicted.x, predicted.lambda);
    const double length = std::fabs(ds) * std::sqrt(tracer_.dot(from.z.t, from.z.t));
    return std::sqrt(tracer_.dot(moved, moved)) <= kLargestCorrection * length;
  }

  // Onto the branch at z's slip: by chord with the factorisation of the
  // point solved last, else by Newton from z.  *iterations counts Newton's
  // (chord corrections count as none, and a chord of more than kEasyChord as
  // a hard corrector).
  bool onto_branch(Point& z, int* iterations) {
    const Point start = z;
    int chords = 0;
    if (tracer_.correct_by_chord(z, &chords)) {
      *iterations = chords <= kEasyChord ? 0 : kCorrectorIterations;
      return true;
    }
    z = start;
    std::vector<double> row(N_ + 1, 0.0);
    row[slip_] = 1.0;
    return tracer_.correct(z, row, iterations, true);
  }

  // The state at slip s between a and b, from the cubic through both with
  // their slopes dz/ds.
  Point between(const SlipPoint& a, const SlipPoint& b, double s) const {
    const double width = b.s - a.s;
    const double t = (s - a.s) / width;
    Point z;
    z.x = a.z.x;
    z.lambda = a.z.lambda;
    const std::vector<double> d = tracer_.difference(b.z, a.z.x, a.z.lambda);
    std::vector<double> step(N_ + 1);
    for (int k = 0; k <= N_; ++k)
      step[k] = t * t * (3 - 2 * t) * d[k] + width * (t * (1 - t) * (1 - t) * a.z.t[k] - t * t * (1 - t) * b.z.t[k]);
    tracer_.advance(z, step, 1.0);
    z.x.slip[0] = s;
    return z;
  }

  // The nose between lo (slope > 0) and hi (slope <= 0) by false position
  // (Illinois) on the slope; with nose_lambda_cell, only until the cell of
  // the top is known (the tangent lines of lambda in the slip at both ends
  // meet above it).  False where a point inside will not converge.
  bool locate_top(SlipPoint lo, SlipPoint hi, Point* end, double* lambda_max) {
    *lambda_max = std::max(lo.z.lambda, hi.z.lambda);
    SlipPoint best = std::fabs(lo.slope) < std::fabs(hi.slope) ? lo : hi;
    const double cell = options_.nose_lambda_cell;
    double g_lo = lo.slope, g_hi = hi.slope;
    int side = 0;
    for (int it = 0; it < kSlipLocateIterations; ++it) {
      const double width = std::fabs(hi.s - lo.s);
      if (width <= kSlipBracket * std::fabs(lo.s) || best.slope == 0.0) break;
      // The nose's distance from the best point, by the slope's line.
      const double rate = (lo.slope - hi.slope) / width;
      if (rate > 0.0 && std::fabs(best.slope) / rate <= kSlipBracket * std::fabs(lo.s)) break;
      if (cell > 0.0 && hi.slope < 0.0) {
        // lambda along the way u = way (s - lo.s): lo.lambda + lo.slope u and hi.lambda + hi.slope (u - width).
        const double meet = (hi.z.lambda - lo.z.lambda - hi.slope * width) / (lo.slope - hi.slope);
        const double bound = lo.z.lambda + lo.slope * meet;
        if (bound >= *lambda_max && std::floor(*lambda_max / cell) == std::floor(bound / cell)) break;
      }
      double s = (lo.s * g_hi - hi.s * g_lo) / (g_hi - g_lo);
      if (!(std::fabs(s - lo.s) < width && std::fabs(s - hi.s) < width)) s = (lo.s + hi.s) / 2;
      SlipPoint q;
      q.z = between(lo, hi, s);
      int iterations = 0;
      int sign = 0;
      if (!onto_branch(q.z, &iterations) || !at(q, &sign) || sign != sign_) return false;
      *lambda_max = std::max(*lambda_max, q.z.lambda);
      if (std::fabs(q.slope) < std::fabs(best.slope)) best = q;
      if (q.slope > 0.0) {
        lo = std::move(q);
        g_lo = lo.slope;
        if (side == 1) g_hi /= 2;
        side = 1;
      } else {
        hi = std::move(q);
        g_hi = hi.slope;
        if (side == -1) g_lo /= 2;
        side = -1;
      }
    }
    *end = std::move(best.z);
    return true;
  }

  // Back to the trace in arclength at `now`, its tangent a unit again.
  bool hand_back(const SlipPoint& now, double ds, Point& p, double& h) {
    p = now.z;
    for (double& v : p.t) v *= way_;
    const double length = std::sqrt(tracer_.dot(p.t, p.t));
    tracer_.renormalise(p);
    h = std::fabs(ds) * length;
    return false;
  }

  Tracer& tracer_;
  int N_;
  int slip_;
  const BranchOptions& options_;
  double way_ = -1.0;  // the way the slip moves along the branch
  int sign_ = 0;       // of the determinant with the slip held, at the start
};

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
  if (options.keep_path) branch.path.push_back({p.lambda, p.x, true, {}});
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
  bool quick_tangent_at_p = quick;  // v is dx/dlambda at p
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
    if (!quick) {
      quick_tangent_at_p = false;  // Newton's last Jacobian is q's
      break;
    }
    branch.stops.push_back({target, q.x, true, {}});
    if (options.keep_path) branch.path.push_back({q.lambda, q.x, true, w});
    p.x = std::move(q.x);
    p.lambda = target;
    v = std::move(w);
    ++next_stop;
  }
  if (next_stop == options.stops.size() && !options.to_end) return finish(BranchEnd::kNone);
  if (options.adaptive_steps && quick_tangent_at_p) {
    // Newton's Jacobian at p gives dx/dlambda, and so the tangent, unfactored.
    p.t = with_lambda(v);
    tracer.renormalise(p);
  } else if (!tracer.tangent(p, nullptr)) {
    return finish(BranchEnd::kStalled);
  }
  if (options.keep_path && branch.path.back().dx_dlambda.empty()) branch.path.back().dx_dlambda = per_lambda(p.t, N);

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
    branch.stops.push_back({lambda, s.x, true, {}});
    return true;
  };

  bool just_cut = false;  // a step cut back is not doubled at once
  // One farm's end found with its slip as the parameter, once the slip leads.
  bool by_slip = options.adaptive_steps && one_farm && options.beyond_end <= 0.0;
  Point previous;           // the point before p, h_previous behind it
  double h_previous = 0.0;
  const double aimed = options.stops_only ? kStopsOnlyAimedShare : kAimedShare;
  for (int steps = 0; steps < kMaxSteps; ++steps) {
    Point q;
    int iterations = 0;
    StepMeasure measure;
    if (!tracer.step(p, h, q, &iterations, true, h_previous > 0.0 ? &previous : nullptr, h_previous, &measure)) {
      just_cut = true;
      if (options.adaptive_steps && travelled_beyond < 0 && measure.share > 1.0)
        h *= std::min(kLeastCut, std::max(kMostCut, aimed / measure.share));
      else
        h /= 2;
      if (std::fabs(h) < kSmallestStep * first_step) {
        if (travelled_beyond >= 0) return finish(branch.end);
        return finish(BranchEnd::kStalled);
      }
      continue;
    }
    if (travelled_beyond >= 0) {  // past the end, for the plot
      travelled_beyond += h;
      branch.path.push_back({q.lambda, q.x, false, {}});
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
        // Where a fold turns in the same step, the nose (and, with adaptive
        // steps, the fold too) is located closely, to tell which comes first.
        end = locate(tracer, p, h, q, [&](const Point& x) { return nose_function(x, N); }, &lambda_max, &end_at, 0.0,
                     fold ? 0.0 : options.nose_lambda_cell);
        // Where both turn within one step, the fold ends the branch if it
        // lies before the nose or at it (a fold that is also the top of lambda).
        if (fold) {
          double fold_lambda = 0.0;
          double fold_at = h;
          Point at_fold = locate(tracer, p, h, q, network_fold, &fold_lambda, &fold_at,
                                 options.adaptive_steps ? 0.0 : options.fold_lambda_cell);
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
      if (options.keep_path) branch.path.push_back({end.lambda, end.x, true, {}});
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
    if (options.keep_path) branch.path.push_back({q.lambda, q.x, true, per_lambda(q.t, N)});
    if (next_stop == options.stops.size() && !options.to_end) return finish(BranchEnd::kNone);
    previous = std::move(p);
    h_previous = h;
    p = std::move(q);
    tracer.set_lambda_weight(p.lambda);
    tracer.renormalise(p);
    if (by_slip && next_stop == options.stops.size() &&
        std::fabs(p.t[at.slip(0)]) * std::sqrt(tracer.weight(at.slip(0))) >= kSlipLeads) {
      by_slip = false;  // once: a stage handed back goes on in arclength
      SlipStage stage(tracer, at, options);
      Point end;
      double lambda_max = 0.0;
      const double last_ds = p.x.slip[0] - previous.x.slip[0];
      if (stage.to_nose(p, h, last_ds, branch.path, &end, &lambda_max)) {
        branch.lambda_max = lambda_max;
        branch.at_end = end.x;
        if (options.keep_path) branch.path.push_back({end.lambda, end.x, true, {}});
        return finish(BranchEnd::kNose);
      }
      tracer.set_lambda_weight(p.lambda);
      tracer.renormalise(p);
      h_previous = 0.0;
      just_cut = true;
      continue;
    }
    if (options.adaptive_steps) {
      double growth = measure.share > 0.0 ? aimed / measure.share : kMostGrowth;
      if (iterations > kEasyCorrector || just_cut) growth = std::min(growth, 1.0);
      h = std::min(h * std::min(growth, kMostGrowth), largest_step);
    } else if (iterations <= 3 && !just_cut) {
      h = std::min(2 * h, largest_step);
    }
    just_cut = false;
  }
  return finish(BranchEnd::kStalled);
}

}  // namespace windflow
