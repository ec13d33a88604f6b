/*
 * Follows a curve of solutions of the flow equations as the parameter lambda changes: a point is
 * predicted along the tangent, then corrected back onto the curve. Vectors here hold the N_
 * unknowns with lambda last, at index N_, and BorderedSystem adds a matching column and row to the
 * Jacobian. BranchTrace measures such vectors with weight_, while StepControl scales the step
 * length. correct() and chord() share the work arrays F_ and dz_, so F_ holds just the latest
 * mismatch computed, and chord() relies on a system factored earlier.
 */
#include "solver/branch_trace.h"

#include <algorithm>
#include <utility>

#include "windfarm/generator.h"

namespace windflow {
namespace {


double to_the(double x, double exponent) { return exponent == 1.0 ? x : std::pow(x, exponent); }

}  // namespace

// Builds the pattern of the matrix once, so that fill() later writes numbers alone. An empty
// lambda_rows takes the rows the equations name, and an empty row_columns means a full last row,
// columns 0 to N.
BorderedSystem::BorderedSystem(const FlowEquations& eq, const LinearSolverFactory& solvers,
                               std::vector<int> row_columns, std::vector<int> lambda_rows)
    : lambda_rows_(std::move(lambda_rows)), row_columns_(std::move(row_columns)) {
  const int N = eq.order();
  if (lambda_rows_.empty()) lambda_rows_ = eq.lambda_rows();
  if (row_columns_.empty())
    for (int c = 0; c <= N; ++c) row_columns_.push_back(c);
  const SparseMatrix::Pattern& J = eq.jacobian_columns();
  std::vector<std::pair<int, int>> entries;
  entries.reserve(J.row.size() + lambda_rows_.size() + row_columns_.size());
  for (int j = 0; j < N; ++j)
    for (int k = J.column_start[j]; k < J.column_start[j + 1]; ++k) entries.emplace_back(J.row[k], j);
  for (int r : lambda_rows_) entries.emplace_back(r, N);
  for (int c : row_columns_) entries.emplace_back(N, c);
  std::vector<int> slots;
  M_ = SparseMatrix(N + 1, entries, &slots);
  // The slots come in the order the entries were added: Jacobian, lambda column, last row. With 10
  // Jacobian entries, 2 lambda rows and 4 row columns, they are slots 0-9, 10-11 and 12-15, so the
  // three loops above must keep their order.
  const auto lambda_begin = slots.begin() + J.row.size();
  place_.assign(slots.begin(), lambda_begin);
  lambda_slots_.assign(lambda_begin, lambda_begin + lambda_rows_.size());
  row_slots_.assign(lambda_begin + lambda_rows_.size(), slots.end());
  lu_ = solvers(N + 1);
}

// `row` is indexed by column over the full N + 1 entries, but only the columns in row_columns_ are
// read; a nonzero value elsewhere in it is dropped.
void BorderedSystem::fill(FlowEquations& eq, const FlowState& x, double lambda, const std::vector<double>& row) {
  eq.jacobian_into(x, lambda, M_, place_);
  const std::vector<double> column = eq.lambda_column(x);
  std::vector<double>& values = M_.values();
  for (std::size_t k = 0; k < lambda_rows_.size(); ++k) values[lambda_slots_[k]] = column[lambda_rows_[k]];
  for (std::size_t k = 0; k < row_columns_.size(); ++k) values[row_slots_[k]] = row[row_columns_[k]];
}

bool BorderedSystem::factor() {
  factored_ = lu_->factor(M_);
  return factored_;
}

double StepControl::cut(double h, double share, double exponent) const {
  // Written as !(share > 1.0) so that a NaN share also ends in plain halving.
  if (!adaptive || !(share > 1.0)) return h / 2;
  // An error share far above the aim cuts harder, within the two limits. With aimed at 0.5, a
  // share of 2 and an exponent of 1 the factor before limiting is 0.25.
  return h * std::min(kLeastCut, std::max(kMostCut, to_the(aimed / share, exponent)));
}

double StepControl::grown(double h, double share, int iterations, bool just_cut, double exponent) const {
  if (!adaptive) return iterations <= easy && !just_cut ? 2 * h : h;
  // The factor may fall below 1: a step that was accepted with a share above the aim shortens the
  // next one. A share of zero gives no ratio to work with and takes the largest growth.
  double growth = share > 0.0 ? to_the(aimed / share, exponent) : kMostGrowth;
  if (iterations > easy || just_cut) growth = std::min(growth, 1.0);
  return h * std::min(growth, kMostGrowth);
}

BranchTrace::BranchTrace(FlowEquations& eq)
    : eq_(eq), N_(eq.order()), weight_(N_ + 1, 1.0), F_(N_, 0.0), dz_(N_ + 1, 0.0) {
  // A slip counts in units of its machine's critical slip, so that the trace
  // sees the slips and the voltages alike.
  for (int f = 0; f < eq.unknowns().farms(); ++f) {
    const double critical = critical_slip(eq.farms()[f].farm);
    // With a critical slip of 0.05 the weight is 400, so a slip change of 0.05 adds 400 * 0.0025 =
    // 1 to a squared length.
    weight_[eq.unknowns().slip(f)] = 1.0 / (critical * critical);
  }
  set_lambda_weight(0.0);
}

// Makes a change of lambda by `scale` count as length 1. Lengths taken before and after a call may
// differ, so a tangent normalised under the old weight may need renormalise() again.
void BranchTrace::set_lambda_weight(double lambda) {
  const double scale = std::max(eq_.lambda_scale(), std::fabs(lambda));
  weight_[N_] = 1.0 / (scale * scale);
}

double BranchTrace::dot(const std::vector<double>& a, const std::vector<double>& b) const {
  double sum = 0.0;
  for (int k = 0; k <= N_; ++k) sum += weight_[k] * a[k] * b[k];
  return sum;
}

// Scales t to unit weighted length and returns the length it had. t must not be zero, since it is
// divided by that length.
double BranchTrace::renormalise(std::vector<double>& t) const {
  const double norm = std::sqrt(dot(t, t));
  for (double& v : t) v /= norm;
  return norm;
}

void BranchTrace::advance(TracePoint& p, const std::vector<double>& dz, double h) const {
  eq_.apply(p.x, dz, h);
  p.lambda += h * dz[N_];
}

// The vector from (x, lambda) to p, in the order of the unknowns, so that it can go to dot() and
// advance(). A bus quantity with a negative index is not an unknown and has no entry.
std::vector<double> BranchTrace::difference(const TracePoint& p, const FlowState& x, double lambda) const {
  std::vector<double> d(N_ + 1, 0.0);
  const Unknowns& at = eq_.unknowns();
  for (int i = 0; i < eq_.network().bus_count(); ++i) {
    if (at.angle(i) >= 0) d[at.angle(i)] = p.x.theta[i] - x.theta[i];
    if (at.voltage(i) >= 0) d[at.voltage(i)] = p.x.V[i] - x.V[i];
  }
  for (int f = 0; f < at.farms(); ++f) d[at.slip(f)] = p.x.slip[f] - x.slip[f];
  for (int c = 0; c < static_cast<int>(eq_.network().remote_controls.size()); ++c)
    if (at.held_reactive(c) >= 0)
      d[at.held_reactive(c)] = FlowEquations::held_reactive_power(p.x, c) - FlowEquations::held_reactive_power(x, c);
  d[N_] = p.lambda - lambda;
  return d;
}

double BranchTrace::value(const TracePoint& p, int k) const {
  if (k == N_) return p.lambda;
  const Unknowns& at = eq_.unknowns();
  for (int f = 0; f < at.farms(); ++f)
    if (at.slip(f) == k) return p.x.slip[f];
  for (int i = 0; i < eq_.network().bus_count(); ++i) {
    if (at.angle(i) == k) return p.x.theta[i];
    if (at.voltage(i) == k) return p.x.V[i];
  }
  for (int c = 0; c < static_cast<int>(eq_.network().remote_controls.size()); ++c)
    if (at.held_reactive(c) == k) return FlowEquations::held_reactive_power(p.x, c);
  // An index that belongs to no unknown reads as zero.
  return 0.0;
}

void BranchTrace::set_value(TracePoint& p, int k, double v) const {
  if (k == N_) {
    p.lambda = v;
    return;
  }
  const Unknowns& at = eq_.unknowns();
  for (int f = 0; f < at.farms(); ++f)
    if (at.slip(f) == k) {
      p.x.slip[f] = v;
      return;
    }
  for (int i = 0; i < eq_.network().bus_count(); ++i) {
    if (at.angle(i) == k) p.x.theta[i] = v;
    if (at.voltage(i) == k) p.x.V[i] = v;
  }
  for (int c = 0; c < static_cast<int>(eq_.network().remote_controls.size()); ++c)
    if (at.held_reactive(c) == k) {
      // held_Q may be shorter than the list of controls; it is extended with zeros before the
      // entry is written, and values already there stay.
      p.x.held_Q.resize(eq_.network().remote_controls.size(), 0.0);
      p.x.held_Q[c] = v;
    }
}

std::vector<double> BranchTrace::per_lambda(const std::vector<double>& t) const {
  // Where lambda stands still or falls along t, or is NaN, there is no usable rate, and the caller
  // gets an empty vector. Otherwise an entry of 0.3 with a lambda part of 0.6 becomes 0.5.
  if (!(t[N_] > 0.0)) return {};
  std::vector<double> d(t.begin(), t.begin() + N_);
  for (double& v : d) v /= t[N_];
  return d;
}

TracePoint BranchTrace::predicted(const TracePoint& p, double h, const TracePoint* before, double h_before) const {
  TracePoint q;
  q.x = p.x;
  q.lambda = p.lambda;
  advance(q, p.t, h);
  // Without an earlier point the prediction is the straight line. With one, a parabola is laid
  // through both points with the slope t at p. For z = s^2 in one dimension, leaving out the
  // projection, p at s = 1 and h_before = 1 give c = 0 - 1 + 2 = 1, and h = 0.5 predicts 1 + 1 +
  // 0.25 = 2.25, which is 1.5^2.
  if (before && h_before > 0.0) {
    // c = (z_before - z_p + h_before t) / h_before^2, less its part along t.
    std::vector<double> c = difference(*before, p.x, p.lambda);
    for (int k = 0; k <= N_; ++k) c[k] = (c[k] + h_before * p.t[k]) / (h_before * h_before);
    // p.t must have unit length for this to remove the whole part along it; the curvature then
    // bends the prediction sideways and leaves its advance along t at h.
    const double along = dot(c, p.t);
    for (int k = 0; k <= N_; ++k) c[k] -= along * p.t[k];
    advance(q, c, h * h);
  }
  return q;
}

bool BranchTrace::factor(BorderedSystem& system, const TracePoint& z, const std::vector<double>& row) {
  system.fill(eq_, z.x, z.lambda, row);
  ++factorisations_;
  return system.factor();
}

// Newton's method on the bordered system. At the top of each pass F_ and `largest` belong to z,
// and every branch below has to restore that. Success takes at least one pass, even from a point
// already within tolerance. On failure z may keep the corrections made so far, so the caller needs
// its own copy to go back.
bool BranchTrace::correct(TracePoint& z, BorderedSystem& system, const std::vector<double>& row, const Newton& how,
                          int* iterations, double* last_step) {
  double largest = eq_.residual(z.x, z.lambda, F_);
  // Where a row is held only to its rounding (the ends of a branch of tiny
  // impedance) and the mismatch is within the tolerance only by that, one
  // step more, so that the point lies at that rounding rather than anywhere
  // inside it (as the exact Newton method's).
  bool polished = false;
  // With how.reuse, the factorisations made and the corrections that reused
  // one, and the last correction's contraction of the mismatch.
  int factored = 0;
  int reused = 0;  // since the last factorisation
  reused_ = 0.0;
  double contraction = 1.0;
  for (int it = 0;; ++it) {
    if (!std::isfinite(largest)) return false;
    const bool within = eq_.within_tolerance(F_, largest, kCorrectorTolerance);
    const bool polishing = within && std::fabs(largest) > kCorrectorTolerance && !polished;
    if (it > 0 && within && !polishing) {
      if (iterations) *iterations = it;
      return true;
    }
    // A negative how.most sets no limit, as the count never equals it. At the limit a point within
    // tolerance is accepted without its extra step.
    if (factored == how.most) {
      if (!(it > 0 && within)) return false;
      if (iterations) *iterations = it;
      return true;
    }
    const bool reusing =
        how.reuse && factored > 0 && contraction <= kReusedContraction && reused < kChordIterations && !polishing;
    if (reusing) {
      ++reused;
    } else {
      // Starting again at each factorisation makes last_step the summed length of the correction
      // made with the latest one and of those that reused it.
      if (last_step) *last_step = 0.0;
      if (!factor(system, z, row)) return false;
      ++factored;
      reused = 0;
    }
    for (int k = 0; k < N_; ++k) dz_[k] = -F_[k];
    dz_[N_] = 0.0;  // the bordered row: the correction stays on its plane
    if (!system.solve(dz_)) return false;
    // Set to exactly zero, so that rounding in the solve cannot shift the unknown being held.
    if (how.held_unknown >= 0) dz_[how.held_unknown] = 0.0;
    // A corrector that does not close in on the branch from the start is
    // given up at once: the step is too long for the branch's bend.
    const double before = eq_.mismatch_norm2(F_, kCorrectorTolerance);
    if (last_step) *last_step += std::sqrt(dot(dz_, dz_));
    if (polishing) {
      polished = true;
      // On the first pass the extra step is taken as an ordinary correction below, and `polished`
      // keeps it from being repeated.
      if (it > 0) {
        // A step out of the rounding leaves the point where it was.
        const TracePoint kept = z;
        const std::vector<double> F_kept = F_;
        advance(z, dz_, 1.0);
        const double moved = eq_.residual(z.x, z.lambda, F_);
        if (std::isfinite(moved) && eq_.within_tolerance(F_, moved, kCorrectorTolerance)) {
          largest = moved;
        } else {
          z = kept;
          F_ = F_kept;
        }
        continue;
      }
    }
    if (!how.damped) {
      const TracePoint kept = reusing ? z : TracePoint();
      const std::vector<double> F_kept = reusing ? F_ : std::vector<double>();
      const double largest_kept = largest;
      advance(z, dz_, 1.0);
      largest = eq_.residual(z.x, z.lambda, F_);
      const double now = eq_.mismatch_norm2(F_, kCorrectorTolerance);
      const bool fell = now < before;
      // The norm is squared, hence the root: a fall from 4e-4 to 1e-6 is a contraction of 0.05.
      contraction = before > 0.0 ? std::sqrt(now / before) : 1.0;
      if (reusing) reused_ = std::max(reused_, contraction);
      if (reusing && !fell) {
        // The reused factorisation no longer closes in: a new one, from where it was.
        z = kept;
        F_ = F_kept;
        largest = largest_kept;
        contraction = 1.0;
        continue;
      }
      // Within the tolerance the mismatch is near rounding and may not fall any more; how.settled
      // accepts that, provided the point was within before the step and still is.
      if (!fell && !(how.settled && within && eq_.within_tolerance(F_, largest, kCorrectorTolerance))) return false;
      continue;
    }
    // Damped: the step cut back until the mismatch falls.
    constexpr int kMostHalvings = 40;
    bool fell = false;
    double step = 1.0;
    // Tries steps of 1, 1/2, 1/4 and so on, 41 at most. The loop must stop at the first accepted
    // trial, because each trial overwrites F_, which has to stay the mismatch of z.
    for (int halving = 0; halving <= kMostHalvings && !fell; ++halving, step /= 2) {
      TracePoint trial = z;
      advance(trial, dz_, step);
      const double trial_largest = eq_.residual(trial.x, trial.lambda, F_);
      if (std::isfinite(trial_largest) && (eq_.mismatch_norm2(F_, kCorrectorTolerance) < before || within)) {
        z = std::move(trial);
        largest = trial_largest;
        fell = true;
      }
    }
    if (!fell) return false;
  }
}

// Corrects z with a factorisation made elsewhere, which is cheap but converges more slowly. Unlike
// correct() it may succeed with no step at all, and it puts z back on failure. F_ is not put back
// then, so it no longer belongs to z.
bool BranchTrace::chord(TracePoint& z, const BorderedSystem& system, int held_unknown, int* iterations) {
  const TracePoint start = z;
  double largest = eq_.residual(z.x, z.lambda, F_);
  double before = eq_.mismatch_norm2(F_, kChordTolerance);
  for (int it = 0;; ++it) {
    if (!std::isfinite(largest)) break;
    if (eq_.within_tolerance(F_, largest, kChordTolerance)) {
      if (iterations) *iterations = it;
      return true;
    }
    if (it == kChordIterations) break;
    for (int k = 0; k < N_; ++k) dz_[k] = -F_[k];
    dz_[N_] = 0.0;
    if (!system.solve(dz_)) break;
    if (held_unknown >= 0) dz_[held_unknown] = 0.0;
    advance(z, dz_, 1.0);
    largest = eq_.residual(z.x, z.lambda, F_);
    const double now = eq_.mismatch_norm2(F_, kChordTolerance);
    // Each step must reduce the squared norm by the given factor, or the old factorisation is
    // given up; a NaN fails the test as well.
    if (!(now < kChordContraction * before)) break;
    before = now;
  }
  z = start;
  return false;
}

}  // namespace windflow
