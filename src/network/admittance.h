// The nodal admittance matrix Y = G + jB of the network's lines, transformers
// and shunts.
#pragma once

#include <vector>

#include "input/records.h"
#include "network/matrix.h"

namespace windflow {

// A bus's self-admittance accumulator.
struct Complex {
  double re = 0.0;
  double im = 0.0;
  void add(double re_part, double im_part) {
    re += re_part;
    im += im_part;
  }
};

// A branch's off-diagonal admittance.
struct MutualAdmittance {
  double re = 0.0;
  double im = 0.0;
  void set(double re_part, double im_part) {
    re = re_part;
    im = im_part;
  }
};

// Forms G and B (zeroed, order n) from the branches 1..nbranch and shunts
// 1..nshunt, using one fresh accumulator per bus (n + 1) and one mutual record
// per branch (nbranch + 1).
void build_admittance(int n, int nbranch, int nshunt, const std::vector<Branch>& branches,
                      const std::vector<Shunt>& shunts, Matrix& G, Matrix& B, std::vector<Complex>& self,
                      std::vector<MutualAdmittance>& mutual);

}  // namespace windflow
