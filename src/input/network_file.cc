#include "input/network_file.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "input/token_reader.h"
#include "model/units.h"

namespace windflow {
namespace {

std::string nth(const char* kind, int k) { return "第 " + std::to_string(k) + " " + kind; }

const char* type_name(BusType type) {
  switch (type) {
    case BusType::kPQ: return "PQ 节点（类型 0）";
    case BusType::kPV: return "PV 节点（类型 2）";
    case BusType::kSlack: break;
  }
  return "平衡节点（类型 3）";
}

// The type codes of the file: 0 PQ, 2 PV, 3 slack.
bool bus_type_of(int code, BusType& type) {
  for (BusType t : {BusType::kPQ, BusType::kPV, BusType::kSlack})
    if (code == type_code(t)) {
      type = t;
      return true;
    }
  return false;
}

// Bus k of the file (from 1) is the network's bus k - 1, numbered k in reports.
void read_buses(TokenReader& reader, int n, Network& net, std::vector<LineNumber>& type_lines) {
  net.buses.assign(n, Bus{});
  type_lines.assign(n, 0);
  BusType previous_type = BusType::kPQ;
  for (int k = 1; k <= n; ++k) {
    const std::string bus = nth("个节点", k);
    Bus& b = net.buses[k - 1];
    b.number = k;
    reader.integer({bus, "的节点号"});  // the record's position is its number
    const int code = reader.integer({bus, "的类型"});
    type_lines[k - 1] = reader.line();
    if (!bus_type_of(code, b.type))
      reader.fail(bus + "的类型应为 0（PQ）、2（PV）或 3（平衡），读到 " + reader.token());
    if (b.type == BusType::kSlack && k != n)
      reader.fail(bus + "是平衡节点：平衡节点必须是最后一个（第 " + std::to_string(n) + " 个）节点");
    if (b.type != BusType::kSlack && k == n)
      reader.fail(bus + "是最后一个节点，必须是平衡节点（类型 3），读到类型 " + reader.token());
    if (b.type == BusType::kPQ && previous_type == BusType::kPV)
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
  }
}

// The generators write their powers into the injections of a PQ bus.
void check_wind_bus(const TokenReader& reader, const Network& net, const std::vector<LineNumber>& type_lines,
                    LineNumber n_line, const WindFarm& farm, const std::string& farm_source) {
  const int w = net.index_of(farm.bus);
  const std::string named = "风电场节点 " + std::to_string(farm.bus) + "（" + farm_source + "）";
  if (w < 0) reader.fail_at(n_line, named + "不存在：网络只有 " + std::to_string(net.bus_count()) + " 个节点");
  if (net.buses[w].type != BusType::kPQ)
    reader.fail_at(type_lines[w], named + "是" + type_name(net.buses[w].type) + "，风电场只能接在 PQ 节点");
}

int read_bus_number(TokenReader& reader, int n, const What& what) {
  const int k = reader.integer(what);
  if (k == 0 || k > n || k < -n)
    reader.fail(what.text() + "应在 1..." + std::to_string(n) + " 之间（变压器的变比端为负），读到 " + reader.token());
  return k;
}

// A branch record: the two ends (a negative end marks a transformer's ratio
// end; both negative, the first), R, X, and a line's total charging or a
// transformer's ratio.
void read_branches(TokenReader& reader, int n, Network& net, RecordLines* lines) {
  const int count = reader.integer("支路数");
  if (count < 0) reader.fail("支路数不能为负，读到 " + reader.token());
  if (count > kMaxRecords)
    reader.fail("支路数超过 " + std::to_string(kMaxRecords) + "（20 个节点的网络用不到这么多），读到 " + reader.token());
  net.branches.clear();
  for (int k = 1; k <= count; ++k) {
    const std::string branch = nth("条支路", k);
    const int i = read_bus_number(reader, n, {branch, "的首端节点号"});
    if (lines) lines->branches.push_back(reader.line());
    const int j = read_bus_number(reader, n, {branch, "的末端节点号"});
    if (std::abs(i) == std::abs(j)) reader.fail(branch + "的两端是同一节点 " + std::to_string(std::abs(i)));
    const double R = reader.real({branch, "的电阻 R"});
    const double X = reader.real({branch, "的电抗 X"});
    if (R == 0.0 && X == 0.0) reader.fail(branch + "的阻抗为零（R 与 X 均为 0）");
    const bool line = i > 0 && j > 0;
    const double BK = reader.real({branch, line ? "的充电电纳" : "的变比"});
    if (!line && BK == 0.0) reader.fail(branch + "是变压器，变比不能为 0");
    Branch br;
    br.kind = line ? BranchKind::kLine : BranchKind::kTransformer;
    br.from = std::abs(i) - 1;
    br.to = std::abs(j) - 1;
    const double z = R * R + X * X;
    br.g = R / z;
    br.b = -X / z;
    if (line) {
      br.half_charging = BK / 2;
    } else {
      br.K = BK;
      br.ratio_at_from = i < 0;
    }
    net.branches.push_back(br);
  }
}

void read_shunts(TokenReader& reader, int n, Network& net) {
  const int count = reader.integer("接地支路数");
  if (count < 0) reader.fail("接地支路数不能为负，读到 " + reader.token());
  if (count > kMaxRecords)
    reader.fail("接地支路数超过 " + std::to_string(kMaxRecords) + "（20 个节点的网络用不到这么多），读到 " + reader.token());
  net.shunts.clear();
  for (int k = 1; k <= count; ++k) {
    const std::string shunt = nth("条接地支路", k);
    Shunt sh;
    const int bus = reader.integer({shunt, "的节点号"});
    if (bus < 1 || bus > n)
      reader.fail(shunt + "的节点号应在 1..." + std::to_string(n) + " 之间，读到 " + reader.token());
    sh.bus = bus - 1;
    sh.G = reader.real({shunt, "的电导 G"});
    sh.B = reader.real({shunt, "的电纳 B"});
    net.shunts.push_back(sh);
  }
}

Network read_network(TokenReader& reader, const std::string& source, const WindFarm& farm, int max_buses,
                     const std::string& farm_source, RecordLines* lines = nullptr) {
  Network net;
  net.farm_replaces_bus_injection = true;
  const int n = reader.integer("节点数");
  if (n > max_buses)
    throw Error(ErrorKind::kTooManyBuses,
                source + ":" + std::to_string(reader.line()) + ": windflow 最多计算 " + std::to_string(max_buses) +
                    " 个节点的网络，读到 " + reader.token() + "；任意规模的网络请用 windflow-flow",
                WINDFLOW_LITERAL_ENCODING);
  const LineNumber n_line = reader.line();
  if (n < 2) reader.fail("节点数至少为 2（含一个平衡节点），读到 " + reader.token());
  std::vector<LineNumber> type_lines;
  read_buses(reader, n, net, type_lines);
  check_wind_bus(reader, net, type_lines, n_line, farm, farm_source);
  if (lines) lines->buses.assign(type_lines.begin(), type_lines.end());
  read_branches(reader, n, net, lines);
  read_shunts(reader, n, net);
  return net;
}

}  // namespace

Network read_network(ByteSource& in, const std::string& source, const WindFarm& farm, int max_buses,
                     const std::string& farm_source) {
  TokenReader reader(in, source);
  return read_network(reader, source, farm, max_buses, farm_source);
}

Network read_network(std::istream& in, const std::string& source, const WindFarm& farm, int max_buses,
                     const std::string& farm_source) {
  TokenReader reader(in, source);
  return read_network(reader, source, farm, max_buses, farm_source);
}

Network read_network(const WindFarm& farm, const std::string& path, int max_buses, const std::string& farm_source,
                     RecordLines* lines) {
  InputFile file(path);
  require_open(file, path);
  TokenReader reader(static_cast<ByteSource&>(file), path);
  return read_network(reader, path, farm, max_buses, farm_source, lines);
}

}  // namespace windflow
