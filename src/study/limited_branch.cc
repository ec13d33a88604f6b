#include "study/limited_branch.h"

#include <algorithm>
#include <utility>

#include "solver/injections.h"

namespace windflow {
namespace {

// Parts of a trace before its switching is taken to go round in circles.
constexpr int kPartsPerSwitchingBus = 4;
// The reactive power's slope by lambda at a switch, by central differences
// this share of the lambda scale apart (only its sign is asked).
constexpr double kSlopeStep = 1e-6;

}  // namespace

struct LimitedBranch::Part {
  Network net;
  std::vector<HeldAt> held;
  double from = 0.0;
  std::unique_ptr<FlowEquations> eq;
  std::unique_ptr<LimitWatch> watch;
  std::unique_ptr<ExactNewton> newton;  // made where first asked for
};

LimitedBranch::LimitedBranch(const Network& given, const Admittance& Y, std::vector<PlacedFarm> farms,
                             Scaling scaling, const LinearSolverFactory& solvers)
    : given_(given), Y_(Y), farms_(std::move(farms)), scaling_(scaling), solvers_(solvers), start_net_(given) {
  start_held_ = hold_fixed_generators(start_net_);
}

LimitedBranch::~LimitedBranch() = default;

void LimitedBranch::start_from(const Network& net, const std::vector<HeldAt>& held) {
  start_net_ = net;
  start_held_ = held;
}

LimitedBranch::Part& LimitedBranch::add_part(Network net, std::vector<HeldAt> held, double from) {
  auto part = std::make_unique<Part>();
  part->net = std::move(net);
  part->held = std::move(held);
  part->from = from;
  part->eq = std::make_unique<FlowEquations>(part->net, Y_, farms_, scaling_);
  part->watch = std::make_unique<LimitWatch>(given_, part->net, Y_, part->held);
  parts_.push_back(std::move(part));
  return *parts_.back();
}

// The start solved at lambda (from x, else from a flat start, as the trace's
// own base is), then its limits settled: the first part.
bool LimitedBranch::settle_start(FlowState& x, double lambda, StableBranch& out) {
  Network net = start_net_;
  std::vector<HeldAt> held = start_held_;
  {
    FlowEquations eq(net, Y_, farms_, scaling_);
    ExactNewton newton(eq, solvers_);
    if (lambda == 0.0) x.slip.assign(farms_.size(), 0.0);
    const FlowState from_state = x;
    bool solved = newton.solve(x, lambda).converged;
    if (!solved) {
      x = from_state;
      for (int i = 0; i < net.bus_count(); ++i) {
        if (net.buses[i].type == BusType::kPQ) x.V[i] = 1.0;
        x.theta[i] = 0.0;
      }
      solved = newton.solve(x, lambda).converged;
    }
    out.factorisations += newton.factorisations();
    if (!solved) {
      out.end = BranchEnd::kNoBaseSolution;
      return false;
    }
  }
  const LimitedFlow settled = hold_reactive_limits(given_, farms_, solvers_, net, x, held, lambda, scaling_);
  out.factorisations += settled.factorisations;
  if (!settled.solved) {
    out.end = lambda == 0.0 || settled.end == BranchEnd::kNone ? BranchEnd::kNoBaseSolution : settled.end;
    return false;
  }
  add_part(std::move(net), std::move(held), lambda);
  return true;
}

// Solves the new part at its start and takes its tangent there: a bus made
// PQ at Qmax must not see its held voltage rise with lambda (at Qmin, fall),
// a released one its generators' reactive power go back beyond the limit it
// was held at.
bool LimitedBranch::goes_on(Part& part, FlowState& y, double lambda, const std::vector<LimitSwitch>& made,
                            int& factorisations) {
  std::vector<double> dx;
  const bool solved = solve_at(static_cast<int>(parts_.size()) - 1, lambda, y, dx);
  factorisations += part.newton->factorisations();
  if (!solved || dx.empty()) return false;
  FlowState ahead = y, behind = y;
  const double step = kSlopeStep * part.eq->lambda_scale();
  part.eq->apply(ahead, dx, step);
  part.eq->apply(behind, dx, -step);
  Injections injections(Y_);
  const Part& before = *parts_[parts_.size() - 2];
  for (const LimitSwitch& s : made) {
    const int h = held_bus(given_, s.bus);
    const double dV = ahead.V[h] - behind.V[h];
    switch (s.to) {
      case HeldAt::kQmax:
        if (dV > 0.0) return false;
        break;
      case HeldAt::kQmin:
        if (dV < 0.0) return false;
        break;
      case HeldAt::kFree: {
        injections.update(ahead.V, ahead.theta);
        const double Q_ahead = injections.Q(s.bus);
        injections.update(behind.V, behind.theta);
        const double dQ = Q_ahead - injections.Q(s.bus);
        if (before.held[s.bus] == HeldAt::kQmax ? dQ > 0.0 : dQ < 0.0) return false;
        break;
      }
      case HeldAt::kFixed: break;
    }
  }
  return true;
}

StableBranch LimitedBranch::follow(const FlowState& start, const BranchOptions& options) {
  parts_.clear();
  path_parts_.clear();
  events_.clear();
  switched_at_end_ = -1;
  StableBranch out;
  FlowState x = start;
  FlowState solved;  // x solved in its part, where a switch made the part
  double lambda = options.from_lambda;
  if (!settle_start(x, lambda, out)) return out;
  int switching = 0;
  for (const Bus& bus : given_.buses) switching += bus.type == BusType::kPV ? 1 : 0;
  const int most_parts = kPartsPerSwitchingBus * switching + 1;
  std::size_t stops_left = 0;  // the first of options.stops not yet reached
  for (;;) {
    Part& part = *parts_.back();
    const int k = static_cast<int>(parts_.size()) - 1;
    BranchOptions own = options;
    own.from_lambda = lambda;
    own.stops.assign(options.stops.begin() + stops_left, options.stops.end());
    if (k > 0)  // a stop at the crossing was reached before it
      own.stops.erase(own.stops.begin(),
                      std::upper_bound(own.stops.begin(), own.stops.end(), lambda));
    // A quantity watched for each bus that can switch, each smooth along
    // the branch (their largest is not, where one overtakes another).
    LimitWatch& watch = *part.watch;
    own.monitors.clear();
    for (int bus : watch.buses())
      own.monitors.push_back(
          [&watch, bus](const FlowState& at, double) { return watch.excess(bus, at) - kSwitchTolerance; });
    // A switched part's start was solved where its tangent was taken: the
    // trace starts from that solution, unless its own Newton must have
    // factorised there (for its stops, or its quick way where nothing is
    // watched).
    own.start_solved = k > 0 && lambda > 0.0 && own.stops.empty() && !own.monitors.empty();
    StableBranch traced = follow_stable_branch(*part.eq, solvers_, own, own.start_solved ? solved : x);
    out.factorisations += traced.factorisations;
    stops_left = options.stops.size() - own.stops.size() + traced.stops.size();
    for (BranchPoint& stop : traced.stops) out.stops.push_back(std::move(stop));
    for (BranchPoint& point : traced.path) {
      out.path.push_back(std::move(point));
      path_parts_.push_back(k);
    }
    out.end = traced.end;
    out.lambda_max = traced.lambda_max;
    out.at_end = traced.at_end;
    if (traced.end != BranchEnd::kCrossing) return out;

    // Every bus beyond its limit at the crossing switches there.
    const std::vector<LimitSwitch> made = watch.switches(traced.at_end, 0.0);
    if (made.empty() || k + 1 >= most_parts) {
      out.end = BranchEnd::kStalled;
      return out;
    }
    Network switched = with_switches(given_, part.net, made);
    std::vector<HeldAt> held = part.held;
    FlowState from = traced.at_end;
    for (const LimitSwitch& s : made) {
      held[s.bus] = s.to;
      // A released bus holds its set value again (a source of a remote
      // control holds another bus's, its own voltage free).
      if (s.to == HeldAt::kFree && held_bus(given_, s.bus) == s.bus) from.V[s.bus] = switched.buses[s.bus].V;
      events_.push_back({traced.lambda_max, s});
    }
    lambda = traced.lambda_max;
    Part& next = add_part(std::move(switched), std::move(held), lambda);
    solved = from;
    if (!goes_on(next, solved, lambda, made, out.factorisations)) {
      out.end = BranchEnd::kLimitSwitch;
      switched_at_end_ = made.front().bus;
      return out;
    }
    x = std::move(from);
  }
}

StableBranch LimitedBranch::follow_to_end(const FlowState& start, const EndOptions& options) {
  return follow(start, arclength_to_end(options));
}

const FlowEquations& LimitedBranch::equations(int part) const { return *parts_[part]->eq; }

double LimitedBranch::part_from(int part) const { return parts_[part]->from; }

int LimitedBranch::part_at(double lambda) const {
  int at = 0;
  for (std::size_t k = 1; k < parts_.size(); ++k)
    if (parts_[k]->from < lambda) at = static_cast<int>(k);
  return at;
}

bool LimitedBranch::solve_at(int part, double lambda, FlowState& x, std::vector<double>& slope) {
  Part& p = *parts_[part];
  if (!p.newton) p.newton = std::make_unique<ExactNewton>(*p.eq, solvers_);
  if (!p.newton->solve(x, lambda).converged) return false;
  // The slope from Newton's last Jacobian: J dx/dlambda = -dF/dlambda.
  slope = p.eq->lambda_column(x);
  for (double& v : slope) v = -v;
  if (!p.newton->solve_with_last_jacobian(x, slope)) slope.clear();
  return true;
}

const Network& LimitedBranch::network_at_end() const { return parts_.empty() ? start_net_ : parts_.back()->net; }

const std::vector<HeldAt>& LimitedBranch::held_at_end() const {
  return parts_.empty() ? start_held_ : parts_.back()->held;
}

StableBranch follow_branch(FlowEquations& eq, const Admittance& Y, const LinearSolverFactory& solvers,
                           const BranchOptions& options, bool q_limits) {
  if (!q_limits) return follow_stable_branch(eq, solvers, options, eq.start_state());
  return LimitedBranch(eq.network(), Y, eq.farms(), eq.scaling(), solvers).follow(eq.start_state(), options);
}

StableBranch follow_branch_to_end(FlowEquations& eq, const Admittance& Y, const LinearSolverFactory& solvers,
                                  const EndOptions& options, bool q_limits) {
  if (!q_limits) return follow_to_end(eq, solvers, options, eq.start_state());
  return LimitedBranch(eq.network(), Y, eq.farms(), eq.scaling(), solvers).follow_to_end(eq.start_state(), options);
}

}  // namespace windflow
