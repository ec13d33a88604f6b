#include "network/admittance.h"

#include <vector>

#include "network/branch_model.h"

namespace windflow {
namespace {

// A bus's self-admittance, summed over its branches and shunts.
struct Complex {
  double re = 0.0;
  double im = 0.0;
  void add(double re_part, double im_part) {
    re += re_part;
    im += im_part;
  }
};

}  // namespace

// Transformer model.  The end written negative (p) carries the ideal ratio K:1,
// the series admittance y sits on the other side (q):
//
//   Y_pp += y/K^2,   Y_qq += y,   Y_pq = Y_qp += -y/K.
//
// With K = 1 this is a line without charging.
//
// Off-diagonal entries are summed over the branches, so parallel branches give
// the true nodal admittance; the diagonal is copied from the bus accumulators.
Admittance build_admittance(const Network& net) {
  Admittance Y{Matrix(net.n), Matrix(net.n)};
  std::vector<Complex> self(net.n + 1);
  for (int k = 1; k <= net.nbranch; ++k) {
    const BranchModel br = branch_model(net.branches[k]);
    const double g = br.g;
    const double b = br.b;
    double mutual_g = -g;
    double mutual_b = -b;
    if (!br.transformer) {
      self[br.i].add(g, b + br.half_charging);
      self[br.j].add(g, b + br.half_charging);
    } else {
      const double K = br.K;
      mutual_g = -g / K;
      mutual_b = -b / K;
      Complex& ratio_end = self[br.ratio_at_i ? br.i : br.j];
      Complex& other_end = self[br.ratio_at_i ? br.j : br.i];
      ratio_end.add(g / K / K, b / K / K);
      other_end.add(g, b);
    }
    Y.G(br.i, br.j) += mutual_g;
    Y.G(br.j, br.i) += mutual_g;
    Y.B(br.i, br.j) += mutual_b;
    Y.B(br.j, br.i) += mutual_b;
  }
  for (int k = 1; k <= net.nshunt; ++k) self[net.shunts[k].bus].add(net.shunts[k].G, net.shunts[k].B);
  for (int i = 1; i <= net.n; ++i) {
    Y.G(i, i) = self[i].re;
    Y.B(i, i) = self[i].im;
  }
  return Y;
}

}  // namespace windflow
