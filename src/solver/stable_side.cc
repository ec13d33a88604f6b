/*
 * Judges a solved point by its slips and by the columns of the inverse Jacobian that belong to the
 * farms. One of the read_columns must succeed at the point before slips_fall or network_sign is
 * asked, since both read the stored columns; slips_stable needs the state alone. The storage is
 * sized at construction, so the farms' number and the equations' order must stay as they were
 * then.
 */
#include "solver/stable_side.h"

#include <algorithm>
#include <cmath>

#include "windfarm/generator.h"

namespace windflow {
namespace {

// The sign of the determinant of the m x m matrix A (by rows), by
// elimination with partial pivoting: 0 where a pivot is zero.
int determinant_sign(std::vector<double> A, int m) {
  int sign = 1;
  for (int c = 0; c < m; ++c) {
    int pivot = c;
    for (int r = c + 1; r < m; ++r)
      if (std::fabs(A[r * m + c]) > std::fabs(A[pivot * m + c])) pivot = r;
    // A NaN passes the comparison with zero, so the finiteness test is needed to turn it into 0 as
    // well.
    if (!(A[pivot * m + c] != 0.0) || !std::isfinite(A[pivot * m + c])) return 0;
    if (pivot != c) {
      for (int k = 0; k < m; ++k) std::swap(A[c * m + k], A[pivot * m + k]);
      sign = -sign;
    }
    if (A[c * m + c] < 0.0) sign = -sign;
    for (int r = c + 1; r < m; ++r) {
      const double l = A[r * m + c] / A[c * m + c];
      for (int k = c; k < m; ++k) A[r * m + k] -= l * A[c * m + k];
    }
  }
  return sign;
}

}  // namespace

StableSide::StableSide(FlowEquations& equations)
    : eq_(equations), columns_(equations.farms().size(), std::vector<double>(equations.order(), 0.0)) {
  for (const PlacedFarm& f : equations.farms()) critical_.push_back(critical_slip(f.farm));
}

bool StableSide::slips_stable(const FlowState& x) const {
  const std::vector<PlacedFarm>& farms = eq_.farms();
  for (std::size_t k = 0; k < farms.size(); ++k) {
    const double s = x.slip[k];
    // Written as negated comparisons so that a NaN slip fails. A farm with Pm at or below zero is
    // held to the critical slip only.
    if (!(s >= critical_[k]) || (farms[k].Pm > 0.0 && !(s < 0.0))) return false;
  }
  return true;
}

bool StableSide::read_columns(ExactNewton& newton, const FlowState& x) {
  const Unknowns& at = eq_.unknowns();
  for (std::size_t k = 0; k < columns_.size(); ++k) {
    std::vector<double>& u = columns_[k];
    std::fill(u.begin(), u.end(), 0.0);
    u[at.slip(static_cast<int>(k))] = 1.0;
    // The unit vector is overwritten by its solution; after a failure the columns must not be
    // used.
    if (!newton.solve_with_last_jacobian(x, u)) return false;
  }
  return true;
}

void StableSide::read_columns(const FarmBlockSolver& block) {
  for (std::size_t k = 0; k < columns_.size(); ++k) {
    const double* u = block.inverse_column(eq_.unknowns().slip(static_cast<int>(k)));
    std::copy(u, u + columns_[k].size(), columns_[k].begin());
  }
}

bool StableSide::slips_fall() const {
  const std::vector<PlacedFarm>& farms = eq_.farms();
  const Unknowns& at = eq_.unknowns();
  for (std::size_t j = 0; j < farms.size(); ++j) {
    if (!(farms[j].Pm > 0.0)) continue;
    double ds = 0.0;
    // Row j is read across all the farms' columns, so the others' effect counts: with Pm of 1.0
    // and 0.5 and slip entries of -0.02 and 0.01, ds is -0.015 and the slip falls.
    for (std::size_t k = 0; k < farms.size(); ++k) ds += farms[k].Pm * columns_[k][at.slip(static_cast<int>(j))];
    if (!(ds < 0.0)) return false;
  }
  return true;
}

int StableSide::network_sign(const ExactNewton& newton) const {
  const int m = static_cast<int>(columns_.size());
  const Unknowns& at = eq_.unknowns();
  std::vector<double> inverse(static_cast<std::size_t>(m) * m);
  for (int c = 0; c < m; ++c)
    for (int r = 0; r < m; ++r) inverse[r * m + c] = columns_[c][at.slip(r)];
  // A matrix and its inverse have determinants of one sign, so the product leaves the network's:
  // with one farm, a negative det J and an entry of -0.02 give +1.
  return newton.determinant_sign() * determinant_sign(inverse, m);
}

}  // namespace windflow
