/*
 * Refuses a network at its first bad transformer ratio, then at its first bus without a path to
 * the slack, so a ratio error is the one reported when both exist.
 */
#include "model/network_check.h"

#include "model/error.h"
#include "model/outage.h"

namespace windflow {
namespace {

[[noreturn]] void refuse(const std::string& path, long long line, const std::string& message) {
  throw Error(ErrorKind::kBadInput, path + ":" + std::to_string(line) + ": " + message);
}

}  // namespace

void check_network(const Network& net, const RecordLines& lines, const std::string& path) {
  auto number = [&](int k) { return std::to_string(net.buses[k].number); };
  for (std::size_t k = 0; k < net.branches.size(); ++k) {
    const Branch& br = net.branches[k];
    // Negating the comparison also refuses 0 and NaN.
    if (br.kind == BranchKind::kTransformer && !(br.K > 0))
      refuse(path, lines.branches[k], "the branch " + number(br.from) + "-" + number(br.to) + " has a ratio below 0");
  }
  // The entries of lines.buses and lines.branches must run parallel to the network's.
  const std::vector<bool> reached = joined_to_slack(net);
  for (int k = 0; k < net.bus_count(); ++k)
    if (!reached[k]) refuse(path, lines.buses[k], "bus " + number(k) + " is joined to the reference bus by no branch in service");
}

}  // namespace windflow
