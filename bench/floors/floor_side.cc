#include "floor_side.h"

#include <cstring>

#include "parse.h"

namespace floor_side {
namespace {

floorpf::Net net;
floorpf::Work wk;
double V0[floorpf::MAXN], th0[floorpf::MAXN], s0 = 0.0;
char console[1 << 16], result[1 << 16];
int at = 0, count = 0;

}  // namespace

bool load(const std::string& farm, const std::string& system, int speed) {
  int slow = 0;
  if (!floorpf::read_case(farm.data(), (long)farm.size(), system.data(), (long)system.size(), speed, net, &slow))
    return false;
  floorpf::prepare(net, wk);
  return true;
}

void set_start(const double* V, const double* theta, int n, double s) {
  for (int i = 0; i < n; ++i) { V0[i] = net.V[i] = V[i]; th0[i] = net.th[i] = theta[i]; }
  s0 = net.s = s;
  floorpf::prepare(net, wk);  // the slack bus's parts from its angle and voltage
}

int branch_pairs() { return net.np; }

double iterate(bool pivot, bool with_log) {
  std::memcpy(net.V, V0, sizeof V0);
  std::memcpy(net.th, th0, sizeof th0);
  net.s = s0;
  const double largest = pivot ? floorpf::iterate<true>(net, wk) : floorpf::iterate<false>(net, wk);
  if (with_log) {
    if (at > (1 << 16) - 200) at = 0;
    const int len = floorpf::log_line(console + at, ++count & 1023, net.s, largest);
    std::memcpy(result + at, console + at, len);
    at += len;
  }
  return net.s;
}

double step(int k) { return wk.x[k]; }

}  // namespace floor_side
