#include "model/outage.h"

#include <cmath>

namespace windflow {

std::vector<bool> joined_to_slack(const Network& net) {
  const int n = net.bus_count();
  // Each bus's neighbours, bus after bus: those of k are joined[first[k]] ..
  // joined[first[k + 1] - 1].
  std::vector<int> first(n + 1, 0);
  for (const Branch& br : net.branches) {
    ++first[br.from + 1];
    ++first[br.to + 1];
  }
  for (int k = 0; k < n; ++k) first[k + 1] += first[k];
  std::vector<int> joined(first[n]);
  {
    std::vector<int> next(first.begin(), first.end() - 1);
    for (const Branch& br : net.branches) {
      joined[next[br.from]++] = br.to;
      joined[next[br.to]++] = br.from;
    }
  }
  std::vector<bool> reached(n, false);
  std::vector<int> front;
  for (int k = 0; k < n; ++k)
    if (net.buses[k].type == BusType::kSlack) {
      reached[k] = true;
      front.push_back(k);
    }
  while (!front.empty()) {
    const int k = front.back();
    front.pop_back();
    for (int e = first[k]; e < first[k + 1]; ++e)
      if (const int j = joined[e]; !reached[j]) {
        reached[j] = true;
        front.push_back(j);
      }
  }
  return reached;
}

OutageNetwork with_buses(const Network& net, const std::vector<bool>& keep) {
  OutageNetwork out;
  const int n = net.bus_count();
  out.index.assign(n, -1);
  Network& kept = out.net;
  kept.farm_replaces_bus_injection = net.farm_replaces_bus_injection;
  for (int k = 0; k < n; ++k) {
    if (!keep[k]) {
      out.dropped.push_back(k);
      out.P_lost += net.buses[k].Pl;
      out.Q_lost += net.buses[k].Ql;
      continue;
    }
    out.index[k] = kept.bus_count();
    kept.buses.push_back(net.buses[k]);
    if (!net.names.empty()) kept.names.push_back(net.names[k]);
  }
  for (std::size_t k = 0; k < net.branches.size(); ++k) {
    Branch br = net.branches[k];
    if (out.index[br.from] < 0 || out.index[br.to] < 0) continue;
    br.from = out.index[br.from];
    br.to = out.index[br.to];
    kept.branches.push_back(br);
    out.branch_of.push_back(static_cast<int>(k));
  }
  for (Shunt sh : net.shunts) {
    if (out.index[sh.bus] < 0) continue;
    sh.bus = out.index[sh.bus];
    kept.shunts.push_back(sh);
  }
  // A control whose held bus is cut off holds nothing the rest can see: its
  // sources keep the reactive power they give, as PQ buses.  Sources cut off
  // leave the others their shares; a held bus left without any is PQ.
  for (const RemoteControl& rc : net.remote_controls) {
    RemoteControl moved;
    moved.bus = out.index[rc.bus];
    for (std::size_t s = 0; s < rc.sources.size(); ++s) {
      const int i = out.index[rc.sources[s]];
      if (i < 0) continue;
      if (moved.bus < 0) {
        kept.buses[i].type = BusType::kPQ;
        continue;
      }
      moved.sources.push_back(i);
      moved.shares.push_back(rc.shares[s]);
    }
    if (moved.bus < 0) {
      ++out.controls_lost;
      continue;
    }
    if (moved.sources.empty()) {  // nothing holds it any more
      kept.buses[moved.bus].type = BusType::kPQ;
      ++out.controls_lost;
      continue;
    }
    if (moved.sources.size() < rc.sources.size()) {
      double total = 0.0;
      for (double share : moved.shares) total += share;
      for (double& share : moved.shares) share /= total;
    }
    kept.remote_controls.push_back(moved);
  }
  return out;
}

OutageNetwork without_branch(const Network& net, int k) {
  Network cut = net;
  cut.branches.erase(cut.branches.begin() + k);
  const std::vector<bool> joined = joined_to_slack(cut);
  // Open, the branch adds -0.0 to every sum of the admittance matrix, which
  // changes none of them: the matrix is the one without it, its pattern the
  // one with it, so that the equations' pattern and its analysis are the
  // intact network's.  Between buses cut off, it goes with them.
  Network opened = net;
  Branch& br = opened.branches[k];
  br.kind = BranchKind::kLine;
  br.g = -0.0;
  br.b = -0.0;
  br.half_charging = kNoCharging;
  br.K = 1.0;
  br.shift = 0.0;
  return with_buses(opened, joined);
}

OutageNetwork with_generation(const Network& net, int k, const BusGeneration& remaining) {
  OutageNetwork out = with_buses(net, std::vector<bool>(net.bus_count(), true));
  Bus& bus = out.net.buses[k];
  bus.Pg = remaining.Pg;
  bus.Qg = remaining.Qg;
  bus.Qmin = remaining.Qmin;
  bus.Qmax = remaining.Qmax;
  if (!remaining.any_left) {
    // Nothing holds its voltage any more.
    if (bus.type == BusType::kPV) bus.type = BusType::kPQ;
    bus.Qmin = -HUGE_VAL;
    bus.Qmax = HUGE_VAL;
  }
  return out;
}

}  // namespace windflow
