/*
 * Builds a numerical Jacobian column by column, evaluating the function on both sides of the
 * point, then compares a computed Jacobian with it entry by entry. The comparison takes its extent
 * from the differences, so these are built first. Its result carries the text of the misses for
 * the calling test to print.
 */
#include "support/finite_differences.h"

#include <cmath>
#include <cstddef>
#include <sstream>

namespace windflow::testing {
namespace {

// A failure lists this many entries, then how many more missed.
constexpr int kListedMisses = 10;

}  // namespace

Differences central_differences(const VectorFunction& f, const std::vector<double>& x, double h) {
  // This extra evaluation at x only gives the row count; f must return as many rows at the shifted
  // points.
  const std::size_t rows = f(x).size();
  Differences D(rows, std::vector<double>(x.size(), 0.0));
  for (std::size_t j = 0; j < x.size(); ++j) {
    std::vector<double> up = x;
    std::vector<double> down = x;
    up[j] += h;
    down[j] -= h;
    const std::vector<double> f_up = f(up);
    const std::vector<double> f_down = f(down);
    for (std::size_t i = 0; i < rows; ++i) D[i][j] = (f_up[i] - f_down[i]) / (2 * h);
  }
  return D;
}

::testing::AssertionResult matches_differences(const JacobianEntry& J, const Differences& D, double relative) {
  // Stays 0 when D has no entries, which therefore counts as a match.
  int misses = 0;
  std::ostringstream listed;
  listed.precision(12);
  for (std::size_t i = 0; i < D.size(); ++i)
    for (std::size_t j = 0; j < D[i].size(); ++j) {
      const double computed = J(static_cast<int>(i), static_cast<int>(j));
      const double difference = D[i][j];
      // Written so that a NaN on either side misses.
      if (std::fabs(computed - difference) <= relative * (1 + std::fabs(difference))) continue;
      // Counting goes on past the listed ones: 13 misses give ten lines and "and 3 more".
      if (++misses <= kListedMisses)
        listed << "\n  row " << i << ", column " << j << ": computed " << computed << ", differences " << difference;
    }
  if (misses == 0) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << misses << " entries differ from the central differences by more than " << relative
          << " (1 + |D|):" << listed.str();
  if (misses > kListedMisses) failure << "\n  and " << misses - kListedMisses << " more";
  return failure;
}

::testing::AssertionResult matches_differences(const Matrix& J, const Differences& D, double relative) {
  // The reference to J is enough, as the wrapper is used only during this call.
  return matches_differences([&J](int i, int j) { return J(i, j); }, D, relative);
}

}  // namespace windflow::testing
