#include "model/network_check.h"

#include "model/error.h"

namespace windflow {
namespace {

[[noreturn]] void refuse(const std::string& path, long long line, const std::string& message) {
  throw Error(ErrorKind::kBadInput, path + ":" + std::to_string(line) + ": " + message);
}

}  // namespace

void check_network(const Network& net, const RecordLines& lines, const std::string& path) {
  auto number = [&](int k) { return std::to_string(net.buses[k].number); };
  const int n = net.bus_count();
  std::vector<std::vector<int>> joined(n);
  for (std::size_t k = 0; k < net.branches.size(); ++k) {
    const Branch& br = net.branches[k];
    if (br.kind == BranchKind::kTransformer && !(br.K > 0))
      refuse(path, lines.branches[k], "the branch " + number(br.from) + "-" + number(br.to) + " has a ratio below 0");
    joined[br.from].push_back(br.to);
    joined[br.to].push_back(br.from);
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
    for (int j : joined[k])
      if (!reached[j]) {
        reached[j] = true;
        front.push_back(j);
      }
  }
  for (int k = 0; k < n; ++k)
    if (!reached[k]) refuse(path, lines.buses[k], "bus " + number(k) + " is joined to the reference bus by no branch in service");
}

}  // namespace windflow
