#include "input/network_file.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <vector>

#include "input/token_reader.h"
#include "model/units.h"

namespace windflow {
namespace {

// The fewest bytes a bus record takes: eight tokens of a byte each, each
// followed by white space.  A count of more buses than the file's size can
// hold is refused at the count, before anything is read or reserved.
constexpr std::uintmax_t kLeastBusRecordBytes = 16;
constexpr std::uintmax_t kUnknownSize = std::numeric_limits<std::uintmax_t>::max();

const char* type_name(BusType type, Language language) {
  const bool chinese = language == Language::kChinese;
  switch (type) {
    case BusType::kPQ: return chinese ? "PQ 节点（类型 0）" : "a PQ bus (type 0)";
    case BusType::kPV: return chinese ? "PV 节点（类型 2）" : "a PV bus (type 2)";
    case BusType::kSlack: break;
  }
  return chinese ? "平衡节点（类型 3）" : "the slack bus (type 3)";
}

// The type codes of the file: 0 PQ, 2 PV, 3 slack.
bool bus_type_of(int code, BusType& type) {
  // Compares with type_code() so that the codes are not listed a second time; for an unknown code,
  // such as 1, type is left untouched.
  for (BusType t : {BusType::kPQ, BusType::kPV, BusType::kSlack})
    if (code == type_code(t)) {
      type = t;
      return true;
    }
  return false;
}

// Bus k of the file (from 1) is the network's bus k - 1, numbered k in reports.
// The buses are kept as they are read: the memory grows with the records the
// file holds, never with the count it announces.
void read_buses(TokenReader& reader, int n, Network& net, std::vector<LineNumber>& type_lines) {
  net.buses.clear();
  type_lines.clear();
  BusType previous_type = BusType::kPQ;
  const std::string last = std::to_string(n);
  for (int k = 1; k <= n; ++k) {
    const Record bus{"个节点", "bus", k};
    auto zh = [&bus] { return bus.text(Language::kChinese); };  // for a message alone
    auto en = [&bus] { return bus.text(Language::kEnglish); };
    Bus b;
    b.number = k;
    reader.integer({bus, "的节点号", "the number"});  // the record's position is its number
    const int code = reader.integer({bus, "的类型", "the type"});
    type_lines.push_back(reader.line());
    if (!bus_type_of(code, b.type))
      reader.fail(zh() + "的类型应为 0（PQ）、2（PV）或 3（平衡），读到 " + reader.token(),
                  "the type of " + en() + " must be 0 (PQ), 2 (PV) or 3 (slack), got " + reader.token());
    if (b.type == BusType::kSlack && k != n)
      reader.fail(zh() + "是平衡节点：平衡节点必须是最后一个（第 " + last + " 个）节点",
                  en() + " is the slack bus: the slack bus must be the last one (bus " + last + ")");
    if (b.type != BusType::kSlack && k == n)
      reader.fail(zh() + "是最后一个节点，必须是平衡节点（类型 3），读到类型 " + reader.token(),
                  en() + " is the last bus and must be the slack bus (type 3), got type " + reader.token());
    if (b.type == BusType::kPQ && previous_type == BusType::kPV)
      reader.fail(zh() + "是 PQ 节点，但排在 PV 节点之后：节点须按 PQ、PV、平衡的顺序排列",
                  en() + " is a PQ bus after a PV bus: the buses come in the order PQ, PV, slack");
    previous_type = b.type;
    b.Pl = reader.real({bus, "的有功负荷", "the active load"});
    b.Ql = reader.real({bus, "的无功负荷", "the reactive load"});
    b.Pg = reader.real({bus, "的有功出力", "the active generation"});
    b.Qg = reader.real({bus, "的无功出力", "the reactive generation"});
    b.theta = reader.real({bus, "的电压相角", "the voltage angle"});
    b.V = reader.real({bus, "的电压幅值", "the voltage magnitude"});
    if (b.V < 0 && std::fabs(b.V) >= kFlatStartBelow)
      reader.fail(zh() + "的电压幅值不能为负，读到 " + reader.token(),
                  "the voltage magnitude of " + en() + " cannot be negative, got " + reader.token());
    if (std::fabs(b.V) < kFlatStartBelow) b.V = kFlatStartVoltage;
    b.Pg = b.Pg / kBaseMVA;
    b.Pl = b.Pl / kBaseMVA;
    b.Qg = b.Qg / kBaseMVA;
    b.Ql = b.Ql / kBaseMVA;
    net.buses.push_back(b);
  }
}

// The generators write their powers into the injections of a PQ bus.
void check_wind_bus(const TokenReader& reader, const Network& net, const std::vector<LineNumber>& type_lines,
                    LineNumber n_line, const WindFarm& farm, const std::string& farm_source) {
  const int w = net.index_of(farm.bus);
  const std::string bus = std::to_string(farm.bus);
  const std::string buses = std::to_string(net.bus_count());
  const std::string named = "风电场节点 " + bus + "（" + farm_source + "）";
  if (w < 0)
    reader.fail_at(n_line, named + "不存在：网络只有 " + buses + " 个节点",
                   "the farm's bus " + bus + " (" + farm_source + ") is no bus of the network: it has " + buses +
                       " buses");
  if (net.buses[w].type != BusType::kPQ)
    reader.fail_at(type_lines[w],
                   named + "是" + type_name(net.buses[w].type, Language::kChinese) + "，风电场只能接在 PQ 节点",
                   "the farm's bus " + bus + " (" + farm_source + ") is " +
                       type_name(net.buses[w].type, Language::kEnglish) + "; a farm can only feed a PQ bus");
}

int read_bus_number(TokenReader& reader, int n, const What& what) {
  const int k = reader.integer(what);
  const std::string range = std::to_string(n);
  if (k == 0 || k > n || k < -n)
    reader.fail(what.text(Language::kChinese) + "应在 1..." + range + " 之间（变压器的变比端为负），读到 " + reader.token(),
                what.text(Language::kEnglish) + " must lie in 1..." + range +
                    " (negative at a transformer's ratio end), got " + reader.token());
  return k;
}

// A count of records that the memory would be spent on before a record is read.
int read_record_count(TokenReader& reader, const char* chinese, const char* english) {
  const int count = reader.integer({chinese, english});
  const std::string got = reader.token();
  if (count < 0)
    reader.fail(std::string(chinese) + "不能为负，读到 " + got, std::string(english) + " cannot be negative, got " + got);
  if (count > kMaxRecords)
    reader.fail(std::string(chinese) + "超过 " + std::to_string(kMaxRecords) + "（20 个节点的网络用不到这么多），读到 " + got,
                std::string(english) + " is more than " + std::to_string(kMaxRecords) +
                    " (the most a network file holds), got " + got);
  return count;
}

// A branch record: the two ends (a negative end marks a transformer's ratio
// end; both negative, the first), R, X, and a line's total charging or a
// transformer's ratio.
void read_branches(TokenReader& reader, int n, Network& net, RecordLines* lines) {
  const int count = read_record_count(reader, "支路数", "the branch count");
  net.branches.clear();
  for (int k = 1; k <= count; ++k) {
    const Record branch{"条支路", "branch", k};
    auto zh = [&branch] { return branch.text(Language::kChinese); };  // for a message alone
    auto en = [&branch] { return branch.text(Language::kEnglish); };
    const int i = read_bus_number(reader, n, {branch, "的首端节点号", "the first end"});
    if (lines) lines->branches.push_back(reader.line());
    const int j = read_bus_number(reader, n, {branch, "的末端节点号", "the second end"});
    const std::string end = std::to_string(std::abs(i));
    if (std::abs(i) == std::abs(j)) reader.fail(zh() + "的两端是同一节点 " + end, "both ends of " + en() + " are bus " + end);
    const double R = reader.real({branch, "的电阻 R", "the resistance R"});
    const double X = reader.real({branch, "的电抗 X", "the reactance X"});
    if (R == 0.0 && X == 0.0)
      reader.fail(zh() + "的阻抗为零（R 与 X 均为 0）", en() + " has no impedance (R and X both 0)");
    const bool line = i > 0 && j > 0;
    const double BK = line ? reader.real({branch, "的充电电纳", "the charging susceptance"})
                           : reader.real({branch, "的变比", "the ratio"});
    if (!line && BK == 0.0) reader.fail(zh() + "是变压器，变比不能为 0", en() + " is a transformer whose ratio cannot be 0");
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
  const int count = read_record_count(reader, "接地支路数", "the shunt count");
  net.shunts.clear();
  for (int k = 1; k <= count; ++k) {
    const Record shunt{"条接地支路", "shunt", k};
    Shunt sh;
    const int bus = reader.integer({shunt, "的节点号", "the bus"});
    const std::string range = std::to_string(n);
    if (bus < 1 || bus > n)
      reader.fail(shunt.text(Language::kChinese) + "的节点号应在 1..." + range + " 之间，读到 " + reader.token(),
                  "the bus of " + shunt.text(Language::kEnglish) + " must lie in 1..." + range + ", got " +
                      reader.token());
    sh.bus = bus - 1;
    sh.G = reader.real({shunt, "的电导 G", "the conductance G"});
    sh.B = reader.real({shunt, "的电纳 B", "the susceptance B"});
    net.shunts.push_back(sh);
  }
}

// `file_bytes` is the size of the file read, where it is one.
Network read_network(TokenReader& reader, const std::string& source, const WindFarm& farm, int max_buses,
                     const std::string& farm_source, std::uintmax_t file_bytes, RecordLines* lines = nullptr) {
  Network net;
  net.farm_replaces_bus_injection = true;
  const int n = reader.integer({"节点数", "the bus count"});
  if (n > max_buses)
    throw Error(ErrorKind::kTooManyBuses,
                source + ":" + std::to_string(reader.line()) + ": windflow 最多计算 " + std::to_string(max_buses) +
                    " 个节点的网络，读到 " + reader.token() + "；任意规模的网络请用 windflow-flow",
                WINDFLOW_LITERAL_ENCODING);
  const LineNumber n_line = reader.line();
  if (n < 2)
    reader.fail("节点数至少为 2（含一个平衡节点），读到 " + reader.token(),
                "the bus count must be at least 2 (the slack bus among them), got " + reader.token());
  // Beyond a network of windflow's size, a count that no file of this size
  // can meet is a count written wrong, said at once.
  if (n > kMaxBuses && file_bytes != kUnknownSize && static_cast<std::uintmax_t>(n) > file_bytes / kLeastBusRecordBytes)
    reader.fail("节点数为 " + reader.token() + "，但 " + std::to_string(file_bytes) + " 字节的文件放不下这么多节点",
                "the bus count is " + reader.token() + ", more buses than a file of " + std::to_string(file_bytes) +
                    " bytes can hold");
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
                     const std::string& farm_source, Language language) {
  TokenReader reader(in, source, language);
  return read_network(reader, source, farm, max_buses, farm_source, kUnknownSize);
}

Network read_network(std::istream& in, const std::string& source, const WindFarm& farm, int max_buses,
                     const std::string& farm_source, Language language) {
  TokenReader reader(in, source, language);
  return read_network(reader, source, farm, max_buses, farm_source, kUnknownSize);
}

Network read_network(const WindFarm& farm, const std::string& path, int max_buses, const std::string& farm_source,
                     Language language, RecordLines* lines) {
  InputFile file(path);
  require_open(file, path, language);
  TokenReader reader(file, path, language);
  // windflow's networks are small enough to need no look at the file's size.
  std::error_code failed;
  const std::uintmax_t bytes = max_buses > kMaxBuses ? std::filesystem::file_size(path, failed) : kUnknownSize;
  return read_network(reader, path, farm, max_buses, farm_source, failed ? kUnknownSize : bytes, lines);
}

}  // namespace windflow
