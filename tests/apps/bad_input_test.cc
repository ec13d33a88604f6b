// Every class of bad input stops the run with one message on standard error
// that names the file, the line and the offending token, and status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "support/test_support.h"

namespace windflow {
namespace {

using namespace std::string_view_literals;

using testing::kFarmText;
using testing::kThreeBusText;
using testing::ProgramRun;
using testing::run_program;
using testing::TempDir;

// Byte strings that may hold NUL; an empty view without data is the fixture.
using Bytes = std::string_view;
// Compares equal to "", because string_view's == looks only at the characters. Only data() tells
// the two apart: null here, not null for a literal. The test must therefore ask for data(), not
// for empty() or ==, when it chooses between the fixture and no file.
constexpr Bytes kFixture{};

// One run of the program: what it is given and what it must answer. The views point into string
// literals, which live as long as the program, so copies of a row stay valid.
struct BadInput {
  const char* name;
  Bytes farm;     // kFixture: the fixture farm; "" no file
  Bytes network;  // kFixture: the fixture network; "" no file
  // Passed on as it stands: kFixture has no special meaning here and would be the same as no input
  // at all.
  Bytes console;
  int status;
  // Matched byte by byte anywhere in the output, so a row may leave off the end of a long message.
  // Its beginning matters too: a fragment that starts with "windfarm.txt" also tells the test that
  // result.txt must be untouched.
  Bytes message;  // a fragment of standard error
};

// The fixture farm with one machine value replaced.
#define FARM_WITH(X1, R2, X2, Xm) \
  "N 30\nbus 1\ns 0\nk 1\nVN 0.69\nR1 0.005\nX1 " X1 "\nR2 " R2 "\nX2 " X2 "\nXm " Xm "\n"

const BadInput kBadInputs[] = {
    // wind farm file
    {"farm missing", "", kFixture, "11\n", 2, "windfarm.txt: 无法打开文件"},
    {"farm ends early", "N 30\nbus 1\nspare 0\n", kFixture, "11\n", 2, "windfarm.txt:3: 缺少并联电纳系数前的标签"},
    {"farm value missing", "N 30 bus", kFixture, "11\n", 2, "windfarm.txt:1: 缺少风电场节点号"},
    {"N not a number", "N thirty\nbus 1\n", kFixture, "11\n", 2, "windfarm.txt:1: 发电机台数 N应为整数，读到 \"thirty\""},
    {"N a real", "N 30.0\nbus 1\n", kFixture, "11\n", 2, "windfarm.txt:1: 发电机台数 N应为整数，读到 \"30.0\""},
    {"wind bus a real", "N 30\nbus 1.5\n", kFixture, "11\n", 2, "windfarm.txt:2: 风电场节点号应为整数"},
    {"N zero", "N 0\nbus 1\n", kFixture, "11\n", 2, "windfarm.txt:1: 发电机台数 N 至少为 1，读到 0"},
    {"wind bus zero", "N 30\nbus 0\n", kFixture, "11\n", 2, "windfarm.txt:2: 风电场节点号至少为 1，读到 0"},
    {"VN zero", "N 30\nbus 1\ns 0\nk 1\nVN 0\n", kFixture, "11\n", 2, "windfarm.txt:5: 额定电压 VN 必须大于 0"},
    {"VN not a number", "N 30\nbus 1\ns 0\nk 1\nVN 0.69kV\n", kFixture, "11\n", 2,
     "windfarm.txt:5: 额定电压 VN应为实数，读到 \"0.69kV\""},
    {"label with a blank", "N 30\nwind bus 1\n", kFixture, "11\n", 2, "windfarm.txt:2: 风电场节点号应为整数，读到 \"bus\""},
    // machine data no induction machine has
    {"R2 zero", FARM_WITH("0.08", "0", "0.09", "2.7"), kFixture, "11\n", 2, "windfarm.txt:8: 转子电阻 R2 必须大于 0，读到 0"},
    {"R2 negative", FARM_WITH("0.08", "-0.006", "0.09", "2.7"), kFixture, "11\n", 2,
     "windfarm.txt:8: 转子电阻 R2 必须大于 0，读到 -0.006"},
    {"Xm zero", FARM_WITH("0.08", "0.006", "0.09", "0"), kFixture, "11\n", 2, "windfarm.txt:10: 励磁电抗 Xm 必须大于 0，读到 0"},
    {"Xm negative", FARM_WITH("0.08", "0.006", "0.09", "-2.7"), kFixture, "11\n", 2,
     "windfarm.txt:10: 励磁电抗 Xm 必须大于 0，读到 -2.7"},
    {"X1 negative", FARM_WITH("-0.08", "0.006", "0.09", "2.7"), kFixture, "11\n", 2,
     "windfarm.txt:7: 定子漏抗 X1 不能为负，读到 -0.08"},
    {"X2 negative", FARM_WITH("0.08", "0.006", "-0.09", "2.7"), kFixture, "11\n", 2,
     "windfarm.txt:9: 转子漏抗 X2 不能为负，读到 -0.09"},
    {"VN beyond the range of numbers", "N 30\nbus 1\ns 0\nk 1\nVN 1e-300\nR1 0\nX1 0.08\nR2 0.006\nX2 0.09\nXm 2.7\n",
     kFixture, "11\n", 2, "windfarm.txt:5: 额定电压 VN 使电机阻抗换算为标幺值后超出数值范围，读到 1e-300"},
    {"no leakage", FARM_WITH("0", "0.006", "0", "2.7"), kFixture, "11\n", 2,
     "windfarm.txt:9: 漏抗 X1 + X2 不能为 0（定子与转子漏抗均为 0）"},
    // bytes no text file has: shown escaped, never cut at a NUL
    // UTF-16, as Windows' Notepad saves "Unicode", with its byte order mark or without
    {"farm saved as UTF-16", "\xff\xfeN\0 \0""3\0""0\0\n\0"sv, kFixture, "11\n", 2,
     "windfarm.txt:1: 文件为 UTF-16 编码（开头的字节为 \"\\xff\\xfe\"），读不了：请另存为 ANSI（GBK）或 UTF-8 编码"},
    {"network saved as UTF-16 big-endian", kFixture, "\xfe\xff\0""3\0\n"sv, "11\n", 2,
     "windsystem.txt:1: 文件为 UTF-16 编码（开头的字节为 \"\\xfe\\xff\"），读不了：请另存为 ANSI（GBK）或 UTF-8 编码"},
    {"network UTF-16 without its mark", kFixture, "3\0\n\0""1\0"sv, "11\n", 2,
     "windsystem.txt:1: 文件为 UTF-16 编码（开头的字节为 \"3\\x00\"），读不了：请另存为 ANSI（GBK）或 UTF-8 编码"},
    {"network UTF-16 big-endian without its mark", kFixture, "\0""3\0\n"sv, "11\n", 2,
     "windsystem.txt:1: 文件为 UTF-16 编码（开头的字节为 \"\\x003\"），读不了：请另存为 ANSI（GBK）或 UTF-8 编码"},
    {"control bytes in a token", kFixture, "3\x01\x1b[2J\n"sv, "11\n", 2,
     "windsystem.txt:1: 节点数应为整数，读到 \"3\\x01\\x1b[2J\""},
    {"a byte that is not GBK", kFixture, "3\xff\n"sv, "11\n", 2, "windsystem.txt:1: 节点数应为整数，读到 \"3\\xff\""},
    // network file
    {"network missing", kFixture, "", "11\n", 2, "windsystem.txt: 无法打开文件"},
    {"network empty", kFixture, "\n\n", "11\n", 2, "windsystem.txt:1: 缺少节点数"},
    {"n a real", kFixture, "3.0\n", "11\n", 2, "windsystem.txt:1: 节点数应为整数，读到 \"3.0\""},
    {"n one", kFixture, "1\n1 3 0 0 0 0 0 1\n0\n0\n", "11\n", 2, "windsystem.txt:1: 节点数至少为 2"},
    {"n negative", kFixture, "-4\n", "11\n", 2, "windsystem.txt:1: 节点数至少为 2（含一个平衡节点），读到 -4"},
    {"bus record ends early", kFixture, "3\n1 0 0 0 0 0 0 0\n2 0 50 20\n", "11\n", 2,
     "windsystem.txt:3: 缺少第 2 个节点的有功出力"},
    {"load not a number", kFixture, "3\n1 0 0 0 0 0 0 0\n2 0 5O 20 0 0 0 0\n", "11\n", 2,
     "windsystem.txt:3: 第 2 个节点的有功负荷应为实数，读到 \"5O\""},
    {"type a real", kFixture, "3\n1 0.0 0 0 0 0 0 0\n", "11\n", 2, "windsystem.txt:2: 第 1 个节点的类型应为整数"},
    {"type code 1", kFixture, "3\n1 0 0 0 0 0 0 0\n2 1 0 0 0 0 0 0\n", "11\n", 2,
     "windsystem.txt:3: 第 2 个节点的类型应为 0（PQ）、2（PV）或 3（平衡），读到 1"},
    {"slack not last", kFixture, "3\n1 0 0 0 0 0 0 0\n2 3 0 0 0 0 0 1\n3 0 0 0 0 0 0 0\n", "11\n", 2,
     "windsystem.txt:3: 第 2 个节点是平衡节点：平衡节点必须是最后一个（第 3 个）节点"},
    {"no slack", kFixture, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 2 0 0 0 0 0 1\n", "11\n", 2,
     "windsystem.txt:4: 第 3 个节点是最后一个节点，必须是平衡节点（类型 3），读到类型 2"},
    {"PQ after PV", kFixture, "4\n1 0 0 0 0 0 0 0\n2 2 0 0 0 0 0 1\n3 0 0 0 0 0 0 0\n4 3 0 0 0 0 0 1\n", "11\n", 2,
     "windsystem.txt:4: 第 3 个节点是 PQ 节点，但排在 PV 节点之后"},
    {"wind bus beyond n", "N 30\nbus 5\ns 0\nk 1\nVN 0.69\nR1 0\nX1 0.08\nR2 0.006\nX2 0.09\nXm 2.7\n", kFixture,
     "11\n", 2, "windsystem.txt:1: 风电场节点 5（windfarm.txt）不存在：网络只有 3 个节点"},
    {"wind bus the slack", "N 30\nbus 3\ns 0\nk 1\nVN 0.69\nR1 0\nX1 0.08\nR2 0.006\nX2 0.09\nXm 2.7\n", kFixture,
     "11\n", 2, "windsystem.txt:4: 风电场节点 3（windfarm.txt）是平衡节点（类型 3），风电场只能接在 PQ 节点"},
    {"nbranch negative", kFixture, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n-1\n", "11\n", 2,
     "windsystem.txt:5: 支路数不能为负，读到 -1"},
    {"branch end zero", kFixture, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n1\n0 2 0 0.1 0\n", "11\n", 2,
     "windsystem.txt:6: 第 1 条支路的首端节点号应在 1...3 之间（变压器的变比端为负），读到 0"},
    {"branch end beyond n", kFixture, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n1\n1 -4 0 0.1 1\n",
     "11\n", 2, "windsystem.txt:6: 第 1 条支路的末端节点号应在 1...3 之间（变压器的变比端为负），读到 -4"},
    {"branch end a real", kFixture, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n1\n1 2.0 0 0.1 0\n",
     "11\n", 2, "windsystem.txt:6: 第 1 条支路的末端节点号应为整数，读到 \"2.0\""},
    {"branch loop", kFixture, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n1\n2 -2 0 0.1 1\n", "11\n", 2,
     "windsystem.txt:6: 第 1 条支路的两端是同一节点 2"},
    {"zero impedance", kFixture, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n1\n1 2 0 0 0.1\n", "11\n", 2,
     "windsystem.txt:6: 第 1 条支路的阻抗为零（R 与 X 均为 0）"},
    {"zero ratio", kFixture, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n1\n1 -2 0 0.1 0\n", "11\n", 2,
     "windsystem.txt:6: 第 1 条支路是变压器，变比不能为 0"},
    {"branches end early", kFixture, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n2\n1 2 0 0.1 0\n", "11\n",
     2, "windsystem.txt:6: 缺少第 2 条支路的首端节点号：已到输入末尾"},
    {"nshunt missing", kFixture, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n0\n", "11\n", 2,
     "windsystem.txt:5: 缺少接地支路数"},
    {"nbranch beyond any network", kFixture, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n2147483647\n", "11\n", 2,
     "windsystem.txt:5: 支路数超过 100000（20 个节点的网络用不到这么多），读到 2147483647"},
    {"nshunt negative", kFixture, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n0\n-2\n", "11\n", 2,
     "windsystem.txt:6: 接地支路数不能为负，读到 -2"},
    {"shunt bus beyond n", kFixture, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n0\n1\n4 0 0.1\n", "11\n",
     2, "windsystem.txt:7: 第 1 条接地支路的节点号应在 1...3 之间，读到 4"},
    {"shunt bus negative", kFixture, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 1\n0\n1\n-2 0 0.1\n", "11\n",
     2, "windsystem.txt:7: 第 1 条接地支路的节点号应在 1...3 之间，读到 -2"},
    {"slack voltage negative", kFixture, "3\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n3 3 0 0 0 0 0 -1.05\n0\n0\n", "11\n", 2,
     "windsystem.txt:4: 第 3 个节点的电压幅值不能为负，读到 -1.05"},
    {"PV voltage negative", kFixture, "3\n1 0 0 0 0 0 0 0\n2 2 0 0 50 0 0 -1\n3 3 0 0 0 0 0 1\n0\n0\n", "11\n", 2,
     "windsystem.txt:3: 第 2 个节点的电压幅值不能为负，读到 -1"},
    // console
    {"no speed", kFixture, kFixture, "", 2, "标准输入:1: 缺少风速（整数，单位 m/s）：已到输入末尾"},
    {"speed not an integer", kFixture, kFixture, "eleven\n", 2, "标准输入:1: 风速（整数，单位 m/s）应为整数，读到 \"eleven\""},
    {"speed a real", kFixture, kFixture, "11.5\n", 2, "标准输入:1: 风速（整数，单位 m/s）应为整数，读到 \"11.5\""},
    {"speed unlisted", kFixture, kFixture, "\n\n12\n", 2, "标准输入:3: 风速应为所列风速 5、7、9、11、13、14、15、17、19、21 m/s 之一，或 0（额定风速），读到 12"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadInput. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

// Sets up a directory with the row's two files, runs the program there once and checks status,
// message and result.txt. The checks are EXPECTs, so one failing row reports everything that
// differs and not just the first mismatch.
TEST_P(BadInputTest, StopsWithOneMessage) {
  const BadInput& c = GetParam();
  TempDir dir;
  // Known contents from before the run let the last check tell a file that was never opened from
  // one that was opened and emptied.
  dir.write("result.txt", "left over from an earlier run\n");
  // The string is built from the view with its length, so NULs inside the UTF-16 rows reach the
  // file.
  const std::string farm(c.farm.data() ? c.farm : Bytes(kFarmText));
  const std::string network(c.network.data() ? c.network : Bytes(kThreeBusText));
  // Only "" is still empty here, as the fixture has been filled in above; the file is then not
  // created, which gives the "missing" rows.
  if (!farm.empty()) dir.write("windfarm.txt", farm);
  if (!network.empty()) dir.write("windsystem.txt", network);
  const ProgramRun run = run_program(dir, std::string(c.console));
  EXPECT_EQ(run.status, c.status);
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  // Exactly one line end: a silent stop fails as well as a second message. The count after it
  // reads each byte as unsigned, because where char is signed the bytes of the Chinese text are
  // negative and would pass for control bytes.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  // The message is text: no NUL and no control byte but its line end.
  EXPECT_EQ(std::count_if(run.err.begin(), run.err.end(),
                          [](char ch) { return static_cast<unsigned char>(ch) < 0x20 && ch != '\n'; }),
            0)
      << run.err;
  // A farm file error comes before result.txt is opened; any later error leaves it empty.
  const bool farm_error = c.message.rfind("windfarm.txt", 0) == 0;
  // Only the start of the fragment counts. The row "wind bus beyond n" mentions windfarm.txt in
  // its text but begins with "windsystem.txt:1:", so it is a later error and expects an empty
  // file; so do the console rows.
  EXPECT_EQ(dir.read("result.txt"), farm_error ? "left over from an earlier run\n" : "");
}

// Makes one test per row, so a new row needs no other change. The lambda derives the test's name
// from the row's, which allows one case to be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Table, BadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const ::testing::TestParamInfo<BadInput>& info) {
                           std::string name = info.param.name;
                           // GoogleTest takes only letters, digits and underscores in these names:
                           // "N zero" becomes "N_zero". Names must still differ after that, so "N
                           // zero" and "N-zero" could not both be in the table. The cast is needed
                           // because isalnum is undefined for negative values other than EOF.
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace windflow
