/*
 * Rebuilds a case's nodal admittances from its own records and compares them with those the
 * program gets by reading the converted text. The bus map joins the two sides, turning the
 * converted file's consecutive bus numbers back into the case's numbers.
 */
#include "import/case_check.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <complex>
#include <map>
#include <sstream>

#include "import/farm_template.h"
#include "input/network_file.h"
#include "network/admittance.h"
#include "support/test_support.h"

namespace windflow::testing {
namespace {

using Complex = std::complex<double>;
constexpr double kDegree = 3.14159265358979323846 / 180;

// Yff = (ys + jb/2)/|t|², Ytt = ys + jb/2, Yft = -ys/conj(t), Ytf = -ys/t, on
// the case's base, then to 100 MVA; bus shunts (Gs + jBs) likewise.
std::map<std::pair<long long, long long>, Complex> case_admittance(const PowerCase& c) {
  // Indexing creates a zero entry on first use, so parallel branches and shunts simply add up.
  std::map<std::pair<long long, long long>, Complex> Y;
  const double to_100 = c.baseMVA / 100.0;
  for (const CaseBus& b : c.buses)
    if (b.type != kCaseIsolated) Y[{b.number, b.number}] += Complex(b.Gs, b.Bs) * to_100;
  for (const CaseBranch& br : c.branches) {
    if (!br.in_service) continue;
    const Complex ys = 1.0 / Complex(br.r, br.x);
    // A tap of 0 stands for a ratio of 1; used as it is, it would make the divisions by t below
    // fail.
    const Complex t = std::polar(br.tap == 0.0 ? 1.0 : br.tap, br.shift_deg * kDegree);
    const Complex half_b(0.0, br.b / 2);
    Y[{br.from, br.from}] += (ys + half_b) / std::norm(t) * to_100;
    Y[{br.to, br.to}] += (ys + half_b) * to_100;
    Y[{br.from, br.to}] += -ys / std::conj(t) * to_100;
    Y[{br.to, br.from}] += -ys / t * to_100;
  }
  return Y;
}

}  // namespace

void expect_same_admittance(const PowerCase& c, const ConvertedCase& converted) {
  std::istringstream text(converted.windsystem);
  const Network net = read_network(text, "windsystem.txt", farm_from(farm_template(converted.wind_bus)), INT_MAX);
  const Admittance Y = build_admittance(net);
  std::map<int, long long> original;
  std::istringstream map(converted.busmap);
  std::string row;
  // Drops the heading row, which stoi could not convert.
  std::getline(map, row);
  while (std::getline(map, row)) {
    std::istringstream fields(row);
    std::string bus, number;
    std::getline(fields, bus, ',');
    std::getline(fields, number, ',');
    original[std::stoi(bus)] = std::stoll(number);
  }
  const int n = net.bus_count();
  // Must stop here on a mismatch: original[i] below would otherwise insert bus number 0 for an
  // absent i.
  ASSERT_EQ(static_cast<int>(original.size()), n);
  const auto expected = case_admittance(c);
  double largest = 0.0;
  for (const auto& [at, y] : expected) largest = std::max(largest, std::abs(y));
  // Bus k of the written file (from 1) is row k - 1.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      // A pair with no entry must be zero in the built matrix too, so stray couplings are caught.
      const auto it = expected.find({original[i], original[j]});
      const Complex want = it == expected.end() ? Complex() : it->second;
      EXPECT_NEAR(Y.G(i - 1, j - 1), want.real(), 1e-12 * largest) << "G between " << original[i] << " and " << original[j];
      EXPECT_NEAR(Y.B(i - 1, j - 1), want.imag(), 1e-12 * largest) << "B between " << original[i] << " and " << original[j];
    }
}

}  // namespace windflow::testing
