// Decoded branches for the tests, their series admittance 1 / (R + jX) in
// complex arithmetic, independent of the reader's decoding.
#pragma once

#include <complex>

#include "model/network.h"

namespace windflow::testing {

enum class RatioEnd { kFrom, kTo };

// A branch of series impedance R + jX between two bus indices, its admittance
// 1 / (R + jX) in complex arithmetic.
inline Branch series(BranchKind kind, int from, int to, double R, double X) {
  const std::complex<double> y = 1.0 / std::complex<double>(R, X);
  Branch br;
  br.kind = kind;
  br.from = from;
  br.to = to;
  br.g = y.real();
  br.b = y.imag();
  return br;
}

inline Branch line(int from, int to, double R, double X, double half_charging) {
  Branch br = series(BranchKind::kLine, from, to, R, X);
  br.half_charging = half_charging;
  return br;
}

inline Branch transformer(int from, int to, double R, double X, double K, RatioEnd ratio) {
  Branch br = series(BranchKind::kTransformer, from, to, R, X);
  br.K = K;
  br.ratio_at_from = ratio == RatioEnd::kFrom;
  return br;
}

}  // namespace windflow::testing
