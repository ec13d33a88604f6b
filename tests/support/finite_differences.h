// Central differences of a vector function, the one harness against which
// every Jacobian of the program is checked.  A Jacobian that takes a voltage
// as a relative change (V d/dV) is the derivative by ln V: the function then
// takes ln V as its unknown.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "solver/dense_matrix.h"

namespace windflow::testing {

// The rows of some equations at a point x of their unknowns.
using VectorFunction = std::function<std::vector<double>(const std::vector<double>& x)>;

// Rows by columns: entry (i, j) at [i][j].
using Differences = std::vector<std::vector<double>>;

// Small enough for the truncation error h^2 f''' / 6 to vanish, large enough
// for the rounding error eps f / h to stay near 1e-10 of the rows.
constexpr double kDifferenceStep = 1e-6;

// D_ij = (f_i(x + h e_j) - f_i(x - h e_j)) / 2h, one row per row of f(x), one
// column per unknown.
Differences central_differences(const VectorFunction& f, const std::vector<double>& x, double h = kDifferenceStep);

// Entry (row, column) of a computed Jacobian.
using JacobianEntry = std::function<double(int row, int column)>;

// Every entry of the computed Jacobian against the differences, over the rows
// and columns of D: |J_ij - D_ij| <= relative (1 + |D_ij|).  A failure names
// each row and column that misses, with both values.
::testing::AssertionResult matches_differences(const JacobianEntry& J, const Differences& D, double relative);

// The same for a Jacobian held in a matrix: its leading rows and columns.
::testing::AssertionResult matches_differences(const Matrix& J, const Differences& D, double relative);

}  // namespace windflow::testing
