#include "network/admittance.h"

#include <vector>

#include "network/branch_model.h"

namespace windflow {
namespace {

// A bus's self-admittance, summed over its branches and shunts in their order.
struct Accumulator {
  double re = 0.0;
  double im = 0.0;
  void add(const ComplexEntry& y) {
    re += y.re;
    im += y.im;
  }
};

}  // namespace

Admittance build_admittance(const Network& net) {
  const int n = net.bus_count();
  Admittance Y{Matrix(n), Matrix(n)};
  std::vector<Accumulator> self(n);
  for (const Branch& br : net.branches) {
    const BranchAdmittance y = branch_admittance(br);
    self[br.from].add(y.Y_ff);
    self[br.to].add(y.Y_tt);
    Y.G(br.from, br.to) += y.Y_ft.re;
    Y.G(br.to, br.from) += y.Y_tf.re;
    Y.B(br.from, br.to) += y.Y_ft.im;
    Y.B(br.to, br.from) += y.Y_tf.im;
  }
  for (const Shunt& shunt : net.shunts) self[shunt.bus].add({shunt.G, shunt.B});
  for (int i = 0; i < n; ++i) {
    Y.G(i, i) = self[i].re;
    Y.B(i, i) = self[i].im;
  }
  return Y;
}

}  // namespace windflow
