#include "network/admittance.h"

#include <cstdlib>

namespace windflow {

// Transformer model.  The end written negative (p) carries the ideal ratio K:1,
// the series admittance y sits on the other side (q):
//
//   Y_pp += y/K^2,   Y_qq += y,   Y_pq = Y_qp += -y/K.
//
// With K = 1 this is a line without charging.  When both ends are written
// negative the ratio is at the first end, as the branch flows take it.
//
// Off-diagonal entries are summed over the branches, so parallel branches give
// the true nodal admittance; the diagonal is copied from the bus accumulators.
void build_admittance(int /*n*/, int nbranch, int nshunt, const std::vector<Branch>& branches,
                      const std::vector<Shunt>& shunts, Matrix& G, Matrix& B, std::vector<Complex>& self,
                      std::vector<MutualAdmittance>& mutual) {
  for (int k = 1; k <= nbranch; ++k) {
    const Branch& br = branches[k];
    // y = g + jb = 1/(R + jX)
    const double z = br.R * br.R + br.X * br.X;
    const double g = br.R / z;
    const double b = -br.X / z;
    int i = br.i;
    int j = br.j;
    if (i > 0 && j > 0) {
      mutual[k].set(-g, -b);
      self[i].add(g, b + br.BK);
      self[j].add(g, b + br.BK);
    } else {
      const double K = br.BK;
      mutual[k].set(-g / K, -b / K);
      if (i < 0) {
        i = std::abs(i);
        j = std::abs(j);
        self[i].add(g / K / K, b / K / K);
        self[j].add(g, b);
      } else {
        j = std::abs(j);
        self[i].add(g, b);
        self[j].add(g / K / K, b / K / K);
      }
    }
    G(i, j) += mutual[k].re;
    G(j, i) += mutual[k].re;
    B(i, j) += mutual[k].im;
    B(j, i) += mutual[k].im;
    G(i, i) = self[i].re;
    B(i, i) = self[i].im;
    G(j, j) = self[j].re;
    B(j, j) = self[j].im;
  }
  for (int k = 1; k <= nshunt; ++k) {
    const Shunt& sh = shunts[k];
    self[sh.bus].add(sh.G, sh.B);
    G(sh.bus, sh.bus) = self[sh.bus].re;
    B(sh.bus, sh.bus) = self[sh.bus].im;
  }
}

}  // namespace windflow
