#include "solver/flow_equations.h"

#include <cmath>
#include <utility>

#include "solver/largest_by_magnitude.h"
#include "windfarm/generator.h"

namespace windflow {
namespace {

// How one farm enters the equations: its machine, the share of its powers
// that reaches the network (lambda for a farm whose size lambda is, else 1),
// and the power its own balance asks for.
struct FarmTerms {
  const WindFarm* machine;
  double share;
  double Pm;
};

// Every entry of the Jacobian, in one fixed order: for each bus's rows the
// entries of its admittance row, then each farm's.  `emit(row, column, value,
// add)` sets an entry, or adds to one already set (a farm's slopes at its
// bus's own voltage).  The pattern and the values come from this one
// function, so they cannot disagree.
//
// With P_i, Q_i the computed injections and p_ij, q_ij the kernel's terms
// (solver/injections.h), for j != i:
//   dP_i/dtheta_j =  V_i V_j q_ij      dP_i/dV_j = V_i p_ij
//   dQ_i/dtheta_j = -V_i V_j p_ij      dQ_i/dV_j = V_i q_ij
// and on the diagonal
//   dP_i/dtheta_i = -Q_i - B_ii V_i^2  dP_i/dV_i = P_i / V_i + G_ii V_i
//   dQ_i/dtheta_i =  P_i - G_ii V_i^2  dQ_i/dV_i = Q_i / V_i - B_ii V_i.
// The machines' powers are subtracted at their bus, so their slopes enter its
// rows with a minus sign (times the share that reaches the network); a farm's
// own row Pe - lambda Pm takes them as they are.
template <typename Terms, typename Emit>
void visit_farm_slopes(const Unknowns& at, const std::vector<PlacedFarm>& farms, const FlowState& x, Terms&& terms,
                       Emit&& emit);

template <typename Terms, typename Emit>
void visit_jacobian(const Network& net, const Admittance& Y, const Unknowns& at, const Injections& inj,
                    const std::vector<PlacedFarm>& farms, const FlowState& x, Terms&& terms, Emit&& emit) {
  const int n = net.bus_count();
  const std::vector<double>& V = x.V;
  for (int i = 0; i < n; ++i) {
    const int P_row = at.angle(i);
    if (P_row < 0) continue;
    const int Q_row = at.reactive_row(i);
    const double Vi = V[i];
    const double P = inj.P(i);
    const double Q = inj.Q(i);
    for (int k = Y.row_begin(i); k < Y.row_end(i); ++k) {
      const int j = Y.column(k);
      const double p = inj.p(k);
      const double q = inj.q(k);
      const int angle_j = at.angle(j);
      const int voltage_j = at.voltage(j);
      if (j == i) {
        emit(P_row, angle_j, -Q - Y.B_ii(i) * Vi * Vi, false);
        if (Q_row >= 0) emit(Q_row, angle_j, P - Y.G_ii(i) * Vi * Vi, false);
        if (voltage_j < 0) continue;  // held, by its own generators or remote ones
        emit(P_row, voltage_j, P / Vi + Y.G_ii(i) * Vi, false);
        emit(Q_row, voltage_j, Q / Vi - Y.B_ii(i) * Vi, false);
        continue;
      }
      if (angle_j >= 0) emit(P_row, angle_j, Vi * V[j] * q, false);
      if (voltage_j >= 0) emit(P_row, voltage_j, Vi * p, false);
      if (Q_row < 0) continue;
      if (angle_j >= 0) emit(Q_row, angle_j, -Vi * V[j] * p, false);
      if (voltage_j >= 0) emit(Q_row, voltage_j, Vi * q, false);
    }
  }
  // A remote control's reactive power Q_c enters its sources' rows as
  // -share_i Q_c.
  for (int i = 0; i < n; ++i)
    if (at.control_of(i) >= 0) emit(at.reactive_row(i), at.held_reactive(at.control_of(i)), -at.share(i), false);
  visit_farm_slopes(at, farms, x, terms, emit);
}

// The entries each farm's machine makes: its slopes in its bus's rows and
// in its own row, by its bus's voltage and its slip.
template <typename Terms, typename Emit>
void visit_farm_slopes(const Unknowns& at, const std::vector<PlacedFarm>& farms, const FlowState& x, Terms&& terms,
                       Emit&& emit) {
  const std::vector<double>& V = x.V;
  for (int f = 0; f < static_cast<int>(farms.size()); ++f) {
    const FarmTerms t = terms(f);
    const int w = farms[f].bus;
    const double Vw = V[w];
    const GeneratorSlopes d = generator_slopes(Vw, x.slip[f], *t.machine);
    const double dPe_dVw = d.Vw_dPe_dVw / Vw;
    const double dQe_dVw = d.Vw_dQe_dVw / Vw;
    // At a PQ bus the farm has both rows and a voltage column; at a PV bus
    // (its voltage held) only the active row.
    const int P_row = at.angle(w);
    const int Q_row = at.reactive_row(w);
    const int V_column = at.voltage(w);
    const int s = at.slip(f);
    if (t.share == 1.0) {
      if (V_column >= 0) {
        emit(P_row, V_column, -dPe_dVw, true);
        emit(Q_row, V_column, -dQe_dVw, true);
      }
      emit(P_row, s, -d.dPe_ds, false);
      if (Q_row >= 0) emit(Q_row, s, -d.dQe_ds, false);
    } else {
      if (V_column >= 0) {
        emit(P_row, V_column, -t.share * dPe_dVw, true);
        emit(Q_row, V_column, -t.share * dQe_dVw, true);
      }
      emit(P_row, s, -t.share * d.dPe_ds, false);
      if (Q_row >= 0) emit(Q_row, s, -t.share * d.dQe_ds, false);
    }
    if (V_column >= 0) emit(s, V_column, dPe_dVw, false);
    emit(s, s, d.dPe_ds, false);
  }
}

}  // namespace

FlowEquations::FlowEquations(const Network& net, const Admittance& Y, std::vector<PlacedFarm> farms, Scaling scaling)
    : net_(net),
      Y_(Y),
      farms_(std::move(farms)),
      scaling_(scaling),
      unknowns_(net, static_cast<int>(farms_.size())),
      P_sched_(net.bus_count(), 0.0),
      Q_sched_(net.bus_count(), 0.0),
      injections_(Y),
      resolvable_(unknowns_.order(), 0.0) {
  const std::vector<double> by_bus = resolvable_by_bus(Y);
  for (int i = 0; i < net.bus_count(); ++i) {
    if (unknowns_.angle(i) >= 0) resolvable_[unknowns_.angle(i)] = by_bus[i];
    if (unknowns_.reactive_row(i) >= 0) resolvable_[unknowns_.reactive_row(i)] = by_bus[i];
  }
  for (double r : resolvable_) most_resolvable_ = std::max(most_resolvable_, r);
  for (int i = 0; i < net.bus_count(); ++i) {
    P_sched_[i] = net.buses[i].Pg - net.buses[i].Pl;
    Q_sched_[i] = net.buses[i].Qg - net.buses[i].Ql;
  }
  // A source of a remote control gives what the control needs: its
  // generators' reactive power is no schedule, as at a PV bus.
  for (int i = 0; i < net.bus_count(); ++i)
    if (unknowns_.control_of(i) >= 0) Q_sched_[i] = -net.buses[i].Ql;
  if (net.farm_replaces_bus_injection)
    for (const PlacedFarm& f : farms_) P_sched_[f.bus] = Q_sched_[f.bus] = 0.0;
  if (scaling_ == Scaling::kFarmSize) {
    unit_ = with_machines(farms_[0].farm, 1);
    unit_Pm_ = farms_[0].Pm / farms_[0].farm.N;
  }
  lambda_rows_ = rows_of_lambda();

  // The pattern, and where each entry of the Jacobian goes in it.
  const std::vector<std::pair<int, int>> entries = visited_entries();
  J_pattern_ = SparseMatrix(order(), entries, &J_slots_).pattern();
}

// Every entry of the Jacobian as visit_jacobian visits them, (row, column):
// the kernel's terms are all 0 before its first update, and the values are
// not kept, only where they go.
std::vector<std::pair<int, int>> FlowEquations::visited_entries() const {
  std::vector<std::pair<int, int>> entries;
  // Each bus's P and Q rows by the angles and voltages of its row of Y, and
  // the farms' slopes.
  entries.reserve(4 * static_cast<std::size_t>(Y_.nonzeros()) + 6 * farms_.size() + net_.bus_count());
  const FarmTerms sized{&unit_, 0.5, 0.0};
  visit_jacobian(net_, Y_, unknowns_, injections_, farms_, start_state(),
                 [&](int f) {
                   return f == 0 && scaling_ == Scaling::kFarmSize ? sized : FarmTerms{&farms_[f].farm, 1.0, 0.0};
                 },
                 [&](int r, int c, double, bool) { entries.emplace_back(r, c); });
  return entries;
}

// The network's pattern is built where first asked for: most users of the
// equations never need it.
void FlowEquations::build_network_pattern() const {
  if (network_built_) return;
  network_built_ = true;
  const int network = unknowns_.network_order();
  std::vector<std::pair<int, int>> block;
  std::vector<int> where;  // each entry's place in `block`, or -1
  for (const auto& e : visited_entries()) {
    const bool inside = e.first < network && e.second < network;
    where.push_back(inside ? static_cast<int>(block.size()) : -1);
    if (inside) block.push_back(e);
  }
  std::vector<int> slots;
  N_pattern_ = SparseMatrix(network, block, &slots).pattern();
  for (int w : where) N_slots_.push_back(w < 0 ? -1 : slots[w]);
}

std::vector<int> FlowEquations::rows_of_lambda() const {
  std::vector<int> rows;
  if (scaling_ == Scaling::kFarmSize) {
    const int w = farms_[0].bus;
    rows.push_back(unknowns_.angle(w));
    if (unknowns_.reactive_row(w) >= 0) rows.push_back(unknowns_.reactive_row(w));
    return rows;
  }
  for (int f = 0; f < static_cast<int>(farms_.size()); ++f)
    if (!farms_[f].unscaled) rows.push_back(unknowns_.slip(f));
  return rows;
}

double FlowEquations::lambda_scale() const {
  return scaling_ == Scaling::kFarmSize ? static_cast<double>(farms_[0].farm.N) : 1.0;
}

FlowState FlowEquations::start_state() const {
  FlowState x;
  x.V.reserve(net_.buses.size());
  x.theta.reserve(net_.buses.size());
  for (const Bus& bus : net_.buses) {
    x.V.push_back(bus.V);
    x.theta.push_back(bus.theta);
  }
  x.slip.assign(farms_.size(), 0.0);
  // Each remote control from what its sources give in the case.
  for (const RemoteControl& rc : net_.remote_controls) {
    double Q = 0.0;
    for (int i : rc.sources) Q += net_.buses[i].Qg;
    x.held_Q.push_back(Q);
  }
  return x;
}

double FlowEquations::first_slip_at_zero(const FlowState& x) const {
  if (scaling_ != Scaling::kFarmSize) return 0.0;
  const double s = slip_delivering(x.V[farms_[0].bus], unit_Pm_, unit_);
  return std::isfinite(s) ? s : 0.0;
}

void FlowEquations::update_injections(const FlowState& x) {
  // Newton takes its Jacobian at the state whose rows it has just computed.
  if (x.V == injections_V_ && x.theta == injections_theta_) return;
  injections_.update(x.V, x.theta);
  injections_V_ = x.V;
  injections_theta_ = x.theta;
}

bool FlowEquations::within_tolerance(const std::vector<double>& F, double largest, double wanted) const {
  const double magnitude = std::fabs(largest);
  if (magnitude <= wanted) return true;
  if (!(magnitude <= std::max(wanted, most_resolvable_))) return false;
  for (std::size_t r = 0; r < resolvable_.size(); ++r)
    if (!(std::fabs(F[r]) <= std::max(wanted, resolvable_[r]))) return false;
  return true;
}

double FlowEquations::mismatch_norm2(const std::vector<double>& F, double wanted) const {
  double sum = 0.0;
  if (!(most_resolvable_ > wanted)) {
    for (double f : F) sum += f * f;
    return sum;
  }
  for (std::size_t r = 0; r < F.size(); ++r) {
    const double scaled = F[r] * (wanted / std::max(wanted, resolvable_[r]));
    sum += scaled * scaled;
  }
  return sum;
}

double FlowEquations::residual(const FlowState& x, double lambda, std::vector<double>& F) {
  const Unknowns& at = unknowns_;
  update_injections(x);
  for (int i = 0; i < net_.bus_count(); ++i) {
    if (at.angle(i) >= 0) F[at.angle(i)] = injections_.P(i) - P_sched_[i];
    if (at.reactive_row(i) >= 0) F[at.reactive_row(i)] = injections_.Q(i) - Q_sched_[i];
  }
  for (int i = 0; i < net_.bus_count(); ++i)
    if (at.control_of(i) >= 0) F[at.reactive_row(i)] -= at.share(i) * held_reactive_power(x, at.control_of(i));
  for (int f = 0; f < static_cast<int>(farms_.size()); ++f) {
    const int w = farms_[f].bus;
    if (f == 0 && scaling_ == Scaling::kFarmSize) {
      const GeneratorPower one = generator_power(x.V[w], x.slip[f], unit_);
      F[at.angle(w)] -= lambda * one.Pe;
      if (at.reactive_row(w) >= 0) F[at.reactive_row(w)] -= lambda * one.Qe;
      F[at.slip(f)] = one.Pe - unit_Pm_;
      continue;
    }
    const GeneratorPower gen = generator_power(x.V[w], x.slip[f], farms_[f].farm);
    F[at.angle(w)] -= gen.Pe;
    if (at.reactive_row(w) >= 0) F[at.reactive_row(w)] -= gen.Qe;
    const bool scaled = scaling_ == Scaling::kFarmPower && !farms_[f].unscaled;
    F[at.slip(f)] = scaled ? gen.Pe - lambda * farms_[f].Pm : gen.Pe - farms_[f].Pm;
  }
  return largest_by_magnitude_of(F);
}

void FlowEquations::fill(const FlowState& x, double lambda, SparseMatrix& J, const std::vector<int>& slots,
                         const std::vector<int>* place) {
  update_injections(x);
  if (place) {
    for (int slot : *place) J.values()[slot] = 0.0;
  } else {
    J.set_zero();
  }
  std::vector<double>& values = J.values();
  std::size_t k = 0;
  const FarmTerms sized{&unit_, lambda, 0.0};
  visit_jacobian(net_, Y_, unknowns_, injections_, farms_, x,
                 [&](int f) {
                   return f == 0 && scaling_ == Scaling::kFarmSize ? sized : FarmTerms{&farms_[f].farm, 1.0, 0.0};
                 },
                 [&](int, int, double value, bool add) {
                   int slot = slots[k++];
                   if (slot < 0) return;
                   if (place) slot = (*place)[slot];
                   double& entry = values[slot];
                   entry = add ? entry + value : value;
                 });
}

void FlowEquations::farm_slopes(const FlowState& x, double lambda, std::vector<Entry>& entries) const {
  entries.clear();
  const FarmTerms sized{&unit_, lambda, 0.0};
  visit_farm_slopes(unknowns_, farms_, x,
                    [&](int f) {
                      return f == 0 && scaling_ == Scaling::kFarmSize ? sized : FarmTerms{&farms_[f].farm, 1.0, 0.0};
                    },
                    [&](int row, int column, double value, bool) {
                      if (row >= 0) entries.push_back({row, column, value});
                    });
}

void FlowEquations::network_jacobian(const FlowState& x, double lambda, SparseMatrix& J) {
  build_network_pattern();
  fill(x, lambda, J, N_slots_);
}

void FlowEquations::jacobian(const FlowState& x, double lambda, SparseMatrix& J) { fill(x, lambda, J, J_slots_); }

void FlowEquations::jacobian_into(const FlowState& x, double lambda, SparseMatrix& M, const std::vector<int>& place) {
  fill(x, lambda, M, J_slots_, &place);
}

std::vector<double> FlowEquations::lambda_column(const FlowState& x) const {
  std::vector<double> column(order(), 0.0);
  if (scaling_ == Scaling::kFarmSize) {
    const int w = farms_[0].bus;
    const GeneratorPower one = generator_power(x.V[w], x.slip[0], unit_);
    column[unknowns_.angle(w)] = -one.Pe;
    if (unknowns_.reactive_row(w) >= 0) column[unknowns_.reactive_row(w)] = -one.Qe;
    return column;
  }
  for (int f = 0; f < static_cast<int>(farms_.size()); ++f)
    if (!farms_[f].unscaled) column[unknowns_.slip(f)] = -farms_[f].Pm;
  return column;
}

void FlowEquations::apply(FlowState& x, const std::vector<double>& dx, double step) const {
  for (int i = 0; i < net_.bus_count(); ++i) {
    if (unknowns_.angle(i) >= 0) x.theta[i] += step * dx[unknowns_.angle(i)];
    if (unknowns_.voltage(i) >= 0) x.V[i] += step * dx[unknowns_.voltage(i)];
  }
  x.held_Q.resize(net_.remote_controls.size(), 0.0);
  for (std::size_t c = 0; c < x.held_Q.size(); ++c)
    if (unknowns_.held_reactive(static_cast<int>(c)) >= 0) x.held_Q[c] += step * dx[unknowns_.held_reactive(static_cast<int>(c))];
  for (int f = 0; f < static_cast<int>(farms_.size()); ++f) x.slip[f] += step * dx[unknowns_.slip(f)];
}

}  // namespace windflow
