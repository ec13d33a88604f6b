// Every class of bad input stops the run with one message on standard error
// that names the file, the line and the offending token, and status 2.
#include <gtest/gtest.h>

#include "test_support.h"

namespace windflow {
namespace {

using testing::kFarmText;
using testing::kThreeBusText;
using testing::ProgramRun;
using testing::run_program;
using testing::TempDir;

// A null farm or network falls back to a fixture that parses, so a row spoils just the file it is
// about. An empty string is not the same as nullptr: it means the file is not written at all,
// which is how the two rows for a file that cannot be opened are made.
struct BadInput {
  const char* name;
  const char* farm;     // nullptr: the fixture farm
  const char* network;  // nullptr: the fixture network
  const char* console;
  int status;
  // Looked up with find, so it may stop before the message ends. It still has to begin with the
  // reported file's name, because the test reads that prefix to decide what result.txt should
  // hold.
  const char* message;  // a fragment of standard error
};

const BadInput kBadInputs[] = {
    // wind farm file
    {"farm missing", "", nullptr, "11\n", 2, "windfarm.txt: 无法打开文件"},
    {"farm ends early", "N 30\nbus 1\nspare 0\n", nullptr, "11\n", 2, "windfarm.txt:3: 缺少并联电纳系数前的标签"},
    {"farm value missing", "N 30 bus", nullptr, "11\n", 2, "windfarm.txt:1: 缺少风电场节点号"},
    {"N not a number", "N thirty\nbus 1\n", nullptr, "11\n", 2, "windfarm.txt:1: 发电机台数 N应为整数，读到 \"thirty\""},
    {"N a real", "N 30.0\nbus 1\n", nullptr, "11\n", 2, "windfarm.txt:1: 发电机台数 N应为整数，读到 \"30.0\""},
    {"wind bus a real", "N 30\nbus 1.5\n", nullptr, "11\n", 2, "windfarm.txt:2: 风电场节点号应为整数"},
    {"N zero", "N 0\nbus 1\n", nullptr, "11\n", 2, "windfarm.txt:1: 发电机台数 N 至少为 1，读到 0"},
    {"wind bus zero", "N 30\nbus 0\n", nullptr, "11\n", 2, "windfarm.txt:2: 风电场节点号至少为 1，读到 0"},
    {"VN zero", "N 30\nbus 1\ns 0\nk 1\nVN 0\n", nullptr, "11\n", 2, "windfarm.txt:5: 额定电压 VN 必须大于 0"},
    {"VN not a number", "N 30\nbus 1\ns 0\nk 1\nVN 0.69kV\n", nullptr, "11\n", 2,
     "windfarm.txt:5: 额定电压 VN应为实数，读到 \"0.69kV\""},
    {"label with a blank", "N 30\nwind bus 1\n", nullptr, "11\n", 2, "windfarm.txt:2: 风电场节点号应为整数，读到 \"bus\""},
    // network file
    {"network missing", nullptr, "", "11\n", 2, "windsystem.txt: 无法打开文件"},
    {"network empty", nullptr, "\n\n", "11\n", 2, "windsystem.txt:1: 缺少节点数"},
    {"n a real", nullptr, "3.0\n", "11\n", 2, "windsystem.txt:1: 节点数应为整数，读到 \"3.0\""},
    {"n one", nullptr, "1\n1 3 0 0 0 0 0 1\n0\n0\n", "11\n", 2, "windsystem.txt:1: 节点数至少为 2"},
    {"n negative", nullptr, "-4\n", "11\n", 2, "windsystem.txt:1: 节点数至少为 2（含一个平衡节点），读到 -4"},
    {"bus record ends early", nullptr, "3\n1 0 0 0 0 0 0 0\n2 0 50 20\n", "11\n", 2,
     "windsystem.txt:3: 缺少第 2 个节点的有功出力"},
    {"load not a number", nullptr, "3\n1 0 0 0 0 0 0 0\n2 0 5O 20 0 0 0 0\n", "11\n", 2,
     "windsystem.txt:3: 第 2 个节点的有功负荷应为实数，读到 \"5O\""},
    {"type a real", nullptr, "3\n1 0.0 0 0 0 0 0 0\n", "11\n", 2, "windsystem.txt:2: 第 1 个节点的类型应为整数"},
    {"type code 1", nullptr, "3\n1 0 0 0 0 0 0 0\n2 1 0 0 0 0 0 0\n", "11\n", 2,
     "windsystem.txt:3: 第 2 个节点的类型应为 0（PQ）、2（PV）或 3（平衡），读到 1"},
    {"slack not last", nullptr, "3\n1 0 0 0 0 0 0 0\n2 3 0 0 0 0 0 1\n3 0 0 0 0 0 0 0\n", "11\n", 2,
     "windsystem.txt:3: 第 2 个节点是平衡节点：平衡节点必须是最后一个（第 3 个）节点"},
    {"no slack", nullptr, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 2 0 0 0 0 0 1\n", "11\n", 2,
     "windsystem.txt:4: 第 3 个节点是最后一个节点，必须是平衡节点（类型 3），读到类型 2"},
    {"PQ after PV", nullptr, "4\n1 0 0 0 0 0 0 0\n2 2 0 0 0 0 0 1\n3 0 0 0 0 0 0 0\n4 3 0 0 0 0 0 1\n", "11\n", 2,
     "windsystem.txt:4: 第 3 个节点是 PQ 节点，但排在 PV 节点之后"},
    {"wind bus beyond n", "N 30\nbus 5\ns 0\nk 1\nVN 0.69\nR1 0\nX1 0.08\nR2 0.006\nX2 0.09\nXm 2.7\n", nullptr,
     "11\n", 2, "windsystem.txt:1: 风电场节点 5（windfarm.txt）不存在：网络只有 3 个节点"},
    {"wind bus the slack", "N 30\nbus 3\ns 0\nk 1\nVN 0.69\nR1 0\nX1 0.08\nR2 0.006\nX2 0.09\nXm 2.7\n", nullptr,
     "11\n", 2, "windsystem.txt:4: 风电场节点 3（windfarm.txt）是平衡节点（类型 3），风电场只能接在 PQ 节点"},
    {"nbranch negative", nullptr, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n-1\n", "11\n", 2,
     "windsystem.txt:5: 支路数不能为负，读到 -1"},
    {"branch end zero", nullptr, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n1\n0 2 0 0.1 0\n", "11\n", 2,
     "windsystem.txt:6: 第 1 条支路的首端节点号应在 1...3 之间（变压器的变比端为负），读到 0"},
    {"branch end beyond n", nullptr, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n1\n1 -4 0 0.1 1\n",
     "11\n", 2, "windsystem.txt:6: 第 1 条支路的末端节点号应在 1...3 之间（变压器的变比端为负），读到 -4"},
    {"branch end a real", nullptr, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n1\n1 2.0 0 0.1 0\n",
     "11\n", 2, "windsystem.txt:6: 第 1 条支路的末端节点号应为整数，读到 \"2.0\""},
    {"branch loop", nullptr, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n1\n2 -2 0 0.1 1\n", "11\n", 2,
     "windsystem.txt:6: 第 1 条支路的两端是同一节点 2"},
    {"zero impedance", nullptr, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n1\n1 2 0 0 0.1\n", "11\n", 2,
     "windsystem.txt:6: 第 1 条支路的阻抗为零（R 与 X 均为 0）"},
    {"zero ratio", nullptr, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n1\n1 -2 0 0.1 0\n", "11\n", 2,
     "windsystem.txt:6: 第 1 条支路是变压器，变比不能为 0"},
    {"branches end early", nullptr, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n2\n1 2 0 0.1 0\n", "11\n",
     2, "windsystem.txt:6: 缺少第 2 条支路的首端节点号：已到输入末尾"},
    {"nshunt missing", nullptr, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n0\n", "11\n", 2,
     "windsystem.txt:5: 缺少接地支路数"},
    {"nshunt negative", nullptr, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n0\n-2\n", "11\n", 2,
     "windsystem.txt:6: 接地支路数不能为负，读到 -2"},
    {"shunt bus beyond n", nullptr, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n0\n1\n4 0 0.1\n", "11\n",
     2, "windsystem.txt:7: 第 1 条接地支路的节点号应在 1...3 之间，读到 4"},
    {"shunt bus negative", nullptr, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n0\n1\n-2 0 0.1\n", "11\n",
     2, "windsystem.txt:7: 第 1 条接地支路的节点号应在 1...3 之间，读到 -2"},
    // console
    {"no speed", nullptr, nullptr, "", 2, "标准输入:1: 缺少风速（整数，单位 m/s）：已到输入末尾"},
    {"speed not an integer", nullptr, nullptr, "eleven\n", 2, "标准输入:1: 风速（整数，单位 m/s）应为整数，读到 \"eleven\""},
    {"speed a real", nullptr, nullptr, "11.5\n", 2, "标准输入:1: 风速（整数，单位 m/s）应为整数，读到 \"11.5\""},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadInput. Failures then show the row's name in place of the raw bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

// Runs the program once per row in a folder of its own, then checks the status, the message and
// the state of result.txt, so rows cannot affect each other through files.
TEST_P(BadInputTest, StopsWithOneMessage) {
  const BadInput& c = GetParam();
  TempDir dir;
  // The old text tells an untouched result.txt from one that was opened and emptied; both outcomes
  // occur in the table.
  dir.write("result.txt", "left over from an earlier run\n");
  const std::string farm = c.farm ? c.farm : kFarmText;
  const std::string network = c.network ? c.network : kThreeBusText;
  // Skipping the write leaves the program with no file to open. The text of "network empty" is two
  // line ends, not an empty string, so that file is written and fails later, at the first number.
  if (!farm.empty()) dir.write("windfarm.txt", farm);
  if (!network.empty()) dir.write("windsystem.txt", network);
  const ProgramRun run = run_program(dir, c.console);
  EXPECT_EQ(run.status, c.status);
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  // Exactly one line end means one complete message: a second message would give 2, and a message
  // left without its line end would give 0.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  // A farm file error comes before result.txt is opened; any later error leaves it empty.
  const bool farm_error = std::string(c.message).rfind("windfarm.txt", 0) == 0;
  // The prefix decides, not a mention elsewhere. "wind bus beyond n" names windfarm.txt inside its
  // message but starts with windsystem.txt, because the clash shows only once the network is read;
  // by then result.txt has been emptied.
  EXPECT_EQ(dir.read("result.txt"), farm_error ? "left over from an earlier run\n" : "");
}

// Test names may hold only letters, digits and underscores, so "N a real" becomes N_a_real. They
// must also be unique: two row names that differ only in blanks or punctuation would collide here.
INSTANTIATE_TEST_SUITE_P(Table, BadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const ::testing::TestParamInfo<BadInput>& info) {
                           std::string name = info.param.name;
                           // The cast matters because isalnum is undefined for a negative char
                           // other than EOF, which a byte above 127 can be where char is signed.
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace windflow
