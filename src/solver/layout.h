// Where each unknown of a power flow sits in the mismatch vector and the
// Jacobian, for buses ordered PQ (0..m-1), PV (m..n-2) and the slack bus last
// (n-1), as windflow's network file gives them:
//   angle(i)    i = 0..n-2   active power of bus i, unknown theta_i
//   voltage(i)  i = 0..m-1   reactive power of PQ bus i, unknown V_i
//   slip()                   the generators' power balance, unknown s
#pragma once

#include <cmath>
#include <vector>

namespace windflow {

struct UnknownLayout {
  int n = 0;  // buses
  int m = 0;  // PQ buses
  int angle(int i) const { return i; }
  int voltage(int i) const { return n - 1 + i; }
  int slip() const { return n - 1 + m; }
  int order() const { return n + m; }
};

// The entry of v[first..last) of largest magnitude, with its sign: the first
// of equal magnitudes stays, and a NaN wins where the scan meets it (no
// comparison with it holds), so a NaN in the last place scanned shows.
inline double largest_by_magnitude(const std::vector<double>& v, int first, int last) {
  double largest = v[first];
  for (int k = first; k < last; ++k)
    if (!(std::fabs(largest) >= std::fabs(v[k]))) largest = v[k];
  return largest;
}

// The same over the whole vector.
inline double largest_by_magnitude_of(const std::vector<double>& v) {
  return largest_by_magnitude(v, 0, static_cast<int>(v.size()));
}

}  // namespace windflow
