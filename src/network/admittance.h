// The nodal admittance matrix Y = G + jB of the network's branches and
// shunts, sparse: each row holds the bus itself and the buses its branches
// reach, in increasing order.
#pragma once

#include <vector>

#include "model/network.h"

namespace windflow {

class Admittance {
 public:
  Admittance() = default;

  int n() const { return static_cast<int>(row_start_.size()) - 1; }
  int nonzeros() const { return static_cast<int>(column_.size()); }

  // The entries of row i are k = row_begin(i) .. row_end(i) - 1, with their
  // columns in increasing order; the diagonal entry is among them.
  int row_begin(int i) const { return row_start_[i]; }
  int row_end(int i) const { return row_start_[i + 1]; }
  int column(int k) const { return column_[k]; }
  double G(int k) const { return G_[k]; }
  double B(int k) const { return B_[k]; }
  int diagonal(int i) const { return diagonal_[i]; }
  double G_ii(int i) const { return G_[diagonal_[i]]; }
  double B_ii(int i) const { return B_[diagonal_[i]]; }

  // The entry of (i, j), or -1 where no branch joins the two buses.
  int find(int i, int j) const;
  // G_ij and B_ij of any pair, 0 where no branch joins them.
  double G(int i, int j) const;
  double B(int i, int j) const;

  // Adds a shunt admittance g + jb at bus i, as a capacitor a study places there.
  void add_shunt(int i, double g, double b);

  friend Admittance build_admittance(const Network& net);

 private:
  std::vector<int> row_start_;
  std::vector<int> column_;
  std::vector<int> diagonal_;
  std::vector<double> G_;
  std::vector<double> B_;
};

// Each branch adds its pi model (network/branch_model.h), in the order of the
// branches, then each shunt its G + jB to its bus's diagonal.  Parallel
// branches add up.  Each sum runs in that order from 0.0.
Admittance build_admittance(const Network& net);

// The power mismatch that double precision resolves in the network's rows:
// a bus's injection sums terms as large as V^2 |Y_ij|, so its rounding is
// eps times the largest row sum of |Y|, a few roundings over (a row and a
// Newton step add up about eight).  A network with a branch of very small
// impedance cannot meet a tolerance below it in its ends' rows.
std::vector<double> resolvable_by_bus(const Admittance& Y);
// The largest of them, the network's.
double resolvable_mismatch(const Admittance& Y);

}  // namespace windflow
