// The equations of a power flow with wind farms, for the exact methods: every
// bus's power balance with the farms' machines at their buses, and each
// farm's own balance of electrical and mechanical power, its slip free.  One
// factor lambda scales the mechanical power of every farm: at lambda = 0 each
// slip is 0 and the machines draw only their magnetising power; the operating
// point is at lambda = 1.
//
// The rows, computed minus scheduled, laid out as Unknowns:
//   P_i - Psched_i - sum_k Pe_k     every bus but the slack bus
//   Q_i - Qsched_i - sum_k Qe_k     every PQ bus
//   Q_i + Ql_i - share_i Q_c        every source bus i of a remote control c
//   Q_h - Qsched_h                  the bus h each control holds at its V,
//                                   the row of the control's Q_c
//   Pe_k - lambda Pm_k              every farm k
// the sums over the farms at bus i.  Where the network comes from windflow's
// own format, a farm's bus injects its machines' powers alone.  A farm may
// also sit at a PV bus, whose voltage is then held (the Q-V curve): its
// machines' reactive power enters no row.
//
// Where lambda is instead the first farm's number of turbines (Scaling
// kFarmSize, the hosting capacity of a bus), that farm is N machines of one
// turbine each, each at its own mechanical power: the farm injects
// lambda (pe, qe) of one machine, whose own balance pe - pm holds at any
// size.  The farm of N machines has the per-unit impedances of one divided by
// N, so its powers are N times one machine's, and lambda = N is that farm.
#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "model/farm.h"
#include "model/network.h"
#include "network/admittance.h"
#include "solver/injections.h"
#include "solver/sparse_matrix.h"
#include "solver/unknowns.h"

namespace windflow {

// A farm as the equations see it: its machine, the index of its bus, and its
// mechanical power at lambda = 1.
struct PlacedFarm {
  WindFarm farm;
  int bus = 0;
  double Pm = 0.0;
  bool unscaled = false;  // its power stays Pm as lambda moves the others'
};

enum class Scaling {
  kFarmPower,  // lambda times every farm's mechanical power (but the unscaled ones')
  kFarmSize,   // lambda is the first farm's number of turbines
};

// The state: the voltage and angle of every bus, the slip of every farm and
// the reactive power of every remote control (left empty by a network
// without them: it reads as 0).
struct FlowState {
  std::vector<double> V;
  std::vector<double> theta;
  std::vector<double> slip;
  std::vector<double> held_Q;
};

class FlowEquations {
 public:
  // Y must outlive the equations.
  FlowEquations(const Network& net, const Admittance& Y, std::vector<PlacedFarm> farms,
                Scaling scaling = Scaling::kFarmPower);

  const Unknowns& unknowns() const { return unknowns_; }
  const Network& network() const { return net_; }
  const std::vector<PlacedFarm>& farms() const { return farms_; }
  int order() const { return unknowns_.order(); }

  // Sets farm k's mechanical power at lambda = 1, so that one set of
  // equations serves a series of operating points (the patterns do not
  // depend on it).  For Scaling::kFarmPower; a farm's size keeps the power
  // of its one machine from the construction.
  void set_mechanical_power(int farm, double Pm) { farms_[farm].Pm = Pm; }

  // The network's own voltages and angles, every slip 0.
  FlowState start_state() const;
  // The first farm's slip at lambda = 0 with the rest of the state x: 0 for
  // the farms' power; for its size, no machine is in the network yet and the
  // farm's row is its one machine's balance alone, solved at its bus's
  // voltage in x.
  double first_slip_at_zero(const FlowState& x) const;

  Scaling scaling() const { return scaling_; }
  // Whether every row of F (rows of residual(), `largest` the one it
  // returned) is within `wanted`, or where double precision resolves less in
  // a bus's row (network/admittance.h: the ends of a branch of tiny
  // impedance), within that: the rows of the other buses and the farms' own
  // balances are still held to `wanted`, so that lambda, which the farms'
  // rows fix, is as good as on any network.
  bool within_tolerance(const std::vector<double>& F, double largest, double wanted) const;
  // The squared mismatch by which a step is judged to lower it: the sum of
  // the rows' squares, where double precision resolves less than `wanted`
  // in a row each such row in units of what it resolves (times `wanted`), so
  // that the rounding noise at the ends of a branch of tiny impedance does
  // not hide the fall of the other rows.
  double mismatch_norm2(const std::vector<double>& F, double wanted) const;
  // The size of a change of lambda, for the trace's measure: 1 for the
  // farms' power, the first farm's own N for its size.
  double lambda_scale() const;

  // The rows at a state; returns the one of largest magnitude, with its sign.
  double residual(const FlowState& x, double lambda, std::vector<double>& F);

  // The injections kernel at a state (solver/injections.h), updated only
  // where it was last at another: the rows, the Jacobian and the powers of
  // a solution share each branch's sine and cosine.
  const Injections& injections_at(const FlowState& x) {
    update_injections(x);
    return injections_;
  }

  // The Jacobian of the rows by the angles, the voltages (as they are, not
  // relative) and the slips, in a matrix of jacobian_pattern(): a new one,
  // every value 0, its pattern shared (the equations keep no values of
  // their own: a Newton run or a trace holds the one it fills).
  SparseMatrix jacobian_pattern() const { return SparseMatrix(J_pattern_); }
  // That pattern alone, for a matrix that holds it and more.
  const SparseMatrix::Pattern& jacobian_columns() const { return *J_pattern_; }
  void jacobian(const FlowState& x, double lambda, SparseMatrix& J);

  // The Jacobian's values into a matrix whose pattern holds
  // jacobian_pattern()'s and more (a trace's bordered system,
  // solver/branch_trace.h): `place` gives the slot there of each slot of
  // jacobian_pattern(); M's other values are left as they are.
  void jacobian_into(const FlowState& x, double lambda, SparseMatrix& M, const std::vector<int>& place);

  // The entries the farms' machines make in the Jacobian at x (their slopes
  // in their buses' rows and in their own rows, by their buses' voltages
  // and their slips), in the same order at any state; an entry at a bus's
  // own voltage is the machines' part of it alone.
  struct Entry {
    int row;
    int column;
    double value;
  };
  void farm_slopes(const FlowState& x, double lambda, std::vector<Entry>& entries) const;

  // The network's rows by the angles and voltages alone: the flow with each
  // machine held at its slip, a constant admittance.  Where its determinant
  // turns sign the network folds.
  SparseMatrix network_pattern() const {
    build_network_pattern();
    return SparseMatrix(N_pattern_);
  }
  void network_jacobian(const FlowState& x, double lambda, SparseMatrix& J);

  // The rows by lambda at a state: -Pm_k in farm k's row, or for a farm's
  // size -(pe, qe) of one machine in its bus's rows.
  std::vector<double> lambda_column(const FlowState& x) const;

  // The rows where that column has entries (the trace's bordered system,
  // solver/branch_trace.h, holds them).
  const std::vector<int>& lambda_rows() const { return lambda_rows_; }

  // x + step * dx, dx laid out as the unknowns.
  void apply(FlowState& x, const std::vector<double>& dx, double step) const;

  // Remote control c's reactive power in x.
  static double held_reactive_power(const FlowState& x, int c) {
    return static_cast<std::size_t>(c) < x.held_Q.size() ? x.held_Q[c] : 0.0;
  }

 private:
  void fill(const FlowState& x, double lambda, SparseMatrix& J, const std::vector<int>& slots,
            const std::vector<int>* place = nullptr);
  // The kernel at x, unless it was last updated at x: Newton's Jacobian
  // follows the mismatch at the same state.
  void update_injections(const FlowState& x);
  std::vector<int> rows_of_lambda() const;
  std::vector<std::pair<int, int>> visited_entries() const;

  const Network& net_;
  const Admittance& Y_;
  std::vector<PlacedFarm> farms_;
  Scaling scaling_;
  // kFarmSize: the first farm as one machine, and that machine's mechanical power.
  WindFarm unit_;
  double unit_Pm_ = 0.0;
  Unknowns unknowns_;
  std::vector<double> P_sched_;  // scheduled injection: generation minus load, by bus
  std::vector<double> Q_sched_;
  Injections injections_;
  std::vector<double> resolvable_;  // by row: what double precision resolves there
  double most_resolvable_ = 0.0;    // the largest of them
  std::vector<double> injections_V_;  // the state injections_ holds
  std::vector<double> injections_theta_;
  std::shared_ptr<const SparseMatrix::Pattern> J_pattern_;
  std::vector<int> J_slots_;  // where each entry goes in a jacobian_pattern() matrix
  std::vector<int> lambda_rows_;  // the rows of the lambda column's entries
  // Built where first asked for (the equations serve one thread).
  void build_network_pattern() const;
  mutable bool network_built_ = false;
  mutable std::shared_ptr<const SparseMatrix::Pattern> N_pattern_;
  mutable std::vector<int> N_slots_;  // -1 for an entry outside the network block
};

}  // namespace windflow
