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

StableSide::StableSide(FlowEquations& equations) : eq_(equations), column_(equations.order(), 0.0) {
  for (const PlacedFarm& f : equations.farms()) critical_.push_back(critical_slip(f.farm));
}

bool StableSide::slips_stable(const FlowState& x) const {
  const std::vector<PlacedFarm>& farms = eq_.farms();
  for (std::size_t k = 0; k < farms.size(); ++k) {
    const double s = x.slip[k];
    if (!(s >= critical_[k]) || (farms[k].Pm > 0.0 && !(s < 0.0))) return false;
  }
  return true;
}

bool StableSide::slips_fall(ExactNewton& newton, const FlowState& x) {
  const std::vector<PlacedFarm>& farms = eq_.farms();
  const Unknowns& at = eq_.unknowns();
  std::fill(column_.begin(), column_.end(), 0.0);
  for (std::size_t k = 0; k < farms.size(); ++k) column_[at.slip(static_cast<int>(k))] = farms[k].Pm;
  if (!newton.solve_with_last_jacobian(x, column_)) return false;
  for (std::size_t k = 0; k < farms.size(); ++k)
    if (farms[k].Pm > 0.0 && !(column_[at.slip(static_cast<int>(k))] < 0.0)) return false;
  return true;
}

int StableSide::network_sign(ExactNewton& newton, const FlowState& x) {
  const int m = static_cast<int>(eq_.farms().size());
  const Unknowns& at = eq_.unknowns();
  std::vector<double> inverse(static_cast<std::size_t>(m) * m);
  for (int c = 0; c < m; ++c) {
    std::fill(column_.begin(), column_.end(), 0.0);
    column_[at.slip(c)] = 1.0;
    if (!newton.solve_with_last_jacobian(x, column_)) return 0;
    for (int r = 0; r < m; ++r) inverse[r * m + c] = column_[at.slip(r)];
  }
  return newton.determinant_sign() * determinant_sign(inverse, m);
}

}  // namespace windflow
