#include "input/network_file.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "input/token_reader.h"

namespace windflow {
namespace {

std::string nth(const char* kind, int k) { return "第 " + std::to_string(k) + " " + kind; }

const char* type_name(int type) {
  switch (type) {
    case kPQ: return "PQ 节点（类型 0）";
    case kPV: return "PV 节点（类型 2）";
    default: return "平衡节点（类型 3）";
  }
}

void read_buses(TokenReader& reader, Network& net, std::vector<LineNumber>& type_lines) {
  const int n = net.n;
  net.buses.assign(n + 1, Bus{});
  type_lines.assign(n + 1, 0);
  int previous_type = kPQ;
  for (int k = 1; k <= n; ++k) {
    const std::string bus = nth("个节点", k);
    Bus& b = net.buses[k];
    reader.integer({bus, "的节点号"});  // the record's position is its number
    b.type = reader.integer({bus, "的类型"});
    type_lines[k] = reader.line();
    if (b.type != kPQ && b.type != kPV && b.type != kSlack)
      reader.fail(bus + "的类型应为 0（PQ）、2（PV）或 3（平衡），读到 " + reader.token());
    if (b.type == kSlack && k != n)
      reader.fail(bus + "是平衡节点：平衡节点必须是最后一个（第 " + std::to_string(n) + " 个）节点");
    if (b.type != kSlack && k == n)
      reader.fail(bus + "是最后一个节点，必须是平衡节点（类型 3），读到类型 " + reader.token());
    if (b.type == kPQ && previous_type == kPV)
      reader.fail(bus + "是 PQ 节点，但排在 PV 节点之后：节点须按 PQ、PV、平衡的顺序排列");
    previous_type = b.type;
    b.Pl = reader.real({bus, "的有功负荷"});
    b.Ql = reader.real({bus, "的无功负荷"});
    b.Pg = reader.real({bus, "的有功出力"});
    b.Qg = reader.real({bus, "的无功出力"});
    b.theta = reader.real({bus, "的电压相角"});
    b.V = reader.real({bus, "的电压幅值"});
    if (b.V < 0 && std::fabs(b.V) >= kFlatStartBelow)
      reader.fail(bus + "的电压幅值不能为负，读到 " + reader.token());
    if (std::fabs(b.V) < kFlatStartBelow) b.V = kFlatStartVoltage;
    b.Pg = b.Pg / kBaseMVA;
    b.Pl = b.Pl / kBaseMVA;
    b.Qg = b.Qg / kBaseMVA;
    b.Ql = b.Ql / kBaseMVA;
    if (b.type == kPQ) ++net.m;
    if (b.type == kPV) ++net.npv;
    if (b.type == kSlack) net.slack = k;
  }
}

// The generators write their powers into the injections of a PQ bus.
void check_wind_bus(const TokenReader& reader, const Network& net, const std::vector<LineNumber>& type_lines,
                    LineNumber n_line, const WindFarm& farm) {
  const int w = farm.bus;
  const std::string named = "风电场节点 " + std::to_string(w) + "（windfarm.txt）";
  if (w < 1 || w > net.n)
    reader.fail_at(n_line, named + "不存在：网络只有 " + std::to_string(net.n) + " 个节点");
  if (net.buses[w].type != kPQ)
    reader.fail_at(type_lines[w], named + "是" + type_name(net.buses[w].type) + "，风电场只能接在 PQ 节点");
}

int read_bus_number(TokenReader& reader, int n, const What& what) {
  const int k = reader.integer(what);
  if (k == 0 || k > n || k < -n)
    reader.fail(what.text() + "应在 1..." + std::to_string(n) + " 之间（变压器的变比端为负），读到 " + reader.token());
  return k;
}

void read_branches(TokenReader& reader, Network& net) {
  const int n = net.n;
  net.nbranch = reader.integer("支路数");
  if (net.nbranch < 0) reader.fail("支路数不能为负，读到 " + reader.token());
  if (net.nbranch > kMaxRecords)
    reader.fail("支路数超过 " + std::to_string(kMaxRecords) + "（20 个节点的网络用不到这么多），读到 " + reader.token());
  net.branches.assign(1, Branch{});
  for (int k = 1; k <= net.nbranch; ++k) {
    const std::string branch = nth("条支路", k);
    Branch br;
    br.i = read_bus_number(reader, n, {branch, "的首端节点号"});
    br.j = read_bus_number(reader, n, {branch, "的末端节点号"});
    if (std::abs(br.i) == std::abs(br.j))
      reader.fail(branch + "的两端是同一节点 " + std::to_string(std::abs(br.i)));
    br.R = reader.real({branch, "的电阻 R"});
    br.X = reader.real({branch, "的电抗 X"});
    if (br.R == 0.0 && br.X == 0.0) reader.fail(branch + "的阻抗为零（R 与 X 均为 0）");
    const bool line = br.i > 0 && br.j > 0;
    br.BK = reader.real({branch, line ? "的充电电纳" : "的变比"});
    if (!line && br.BK == 0.0) reader.fail(branch + "是变压器，变比不能为 0");
    if (line) br.BK = br.BK / 2;
    net.branches.push_back(br);
  }
}

void read_shunts(TokenReader& reader, Network& net) {
  const int n = net.n;
  net.nshunt = reader.integer("接地支路数");
  if (net.nshunt < 0) reader.fail("接地支路数不能为负，读到 " + reader.token());
  if (net.nshunt > kMaxRecords)
    reader.fail("接地支路数超过 " + std::to_string(kMaxRecords) + "（20 个节点的网络用不到这么多），读到 " + reader.token());
  net.shunts.assign(1, Shunt{});
  for (int k = 1; k <= net.nshunt; ++k) {
    const std::string shunt = nth("条接地支路", k);
    Shunt sh;
    sh.bus = reader.integer({shunt, "的节点号"});
    if (sh.bus < 1 || sh.bus > n)
      reader.fail(shunt + "的节点号应在 1..." + std::to_string(n) + " 之间，读到 " + reader.token());
    sh.G = reader.real({shunt, "的电导 G"});
    sh.B = reader.real({shunt, "的电纳 B"});
    net.shunts.push_back(sh);
  }
}

}  // namespace

Network read_network_as_written(std::istream& in, const std::string& source, const WindFarm& farm, int max_buses) {
  TokenReader reader(in, source);
  Network net;
  net.n = reader.integer("节点数");
  if (net.n > max_buses) throw TooManyBuses{};
  const LineNumber n_line = reader.line();
  if (net.n < 2) reader.fail("节点数至少为 2（含一个平衡节点），读到 " + reader.token());
  std::vector<LineNumber> type_lines;
  read_buses(reader, net, type_lines);
  check_wind_bus(reader, net, type_lines, n_line, farm);
  read_branches(reader, net);
  read_shunts(reader, net);
  return net;
}

void scale_wind_bus_shunts(Network& net, const WindFarm& farm) {
  for (int k = 1; k <= net.nshunt; ++k)
    if (net.shunts[k].bus == farm.bus) net.shunts[k].B = farm.shunt_scale * net.shunts[k].B;
}

Network read_network(std::istream& in, const std::string& source, const WindFarm& farm) {
  Network net = read_network_as_written(in, source, farm);
  scale_wind_bus_shunts(net, farm);
  return net;
}

Network read_network(const WindFarm& farm) {
  const std::string path = "windsystem.txt";
  std::ifstream file;
  open_input(file, path);
  return read_network(file, path, farm);
}

}  // namespace windflow
