// The largest entry of a vector by magnitude: how both methods measure a mismatch.
#pragma once

#include <cmath>
#include <vector>

namespace windflow {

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
