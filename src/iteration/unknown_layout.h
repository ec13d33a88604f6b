// Where each unknown of a power flow sits in the mismatch vector and the
// Jacobian, for buses ordered PQ (0..m-1), PV (m..n-2) and the slack bus last
// (n-1), as windflow's network file gives them:
//   angle(i)    i = 0..n-2   active power of bus i, unknown theta_i
//   voltage(i)  i = 0..m-1   reactive power of PQ bus i, unknown V_i
//   slip()                   the generators' power balance, unknown s
#pragma once

namespace windflow {

struct UnknownLayout {
  int n = 0;  // buses
  int m = 0;  // PQ buses
  int angle(int i) const { return i; }
  int voltage(int i) const { return n - 1 + i; }
  int slip() const { return n - 1 + m; }
  int order() const { return n + m; }
};

}  // namespace windflow
