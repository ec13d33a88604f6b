// The built program run in a temporary folder on real files.
#include <gtest/gtest.h>

#include <chrono>

#include "support/test_support.h"

namespace windflow {
namespace {

using testing::kFarmText;
using testing::kThreeBusText;
using testing::ProgramRun;
using testing::run_program;
using testing::TempDir;

const std::string kBannerRule = "\t" + std::string(57, '=') + " \n";
const std::string kBanner = kBannerRule + "\n" + "\t\t欢迎使用含风电场的潮流计算程序! \n\n" +
                            "\t\t  windflow 开发组编写，供电力系统教学与研究使用 \n" + "\t\t\t\t\t\t\t2010年2月  \n" +
                            kBannerRule + "\n";
const std::string kPrompt = "请输入风速v在：5,7,9,11,13,14,15,17,19,21或者额定风速（0）中一种风速\n";

std::string buses(int n) {
  std::string text = std::to_string(n) + "\n";
  for (int k = 1; k < n; ++k) text += std::to_string(k) + " 0 1 0.5 0 0 0 0\n";
  text += std::to_string(n) + " 3 0 0 0 0 0 1.0\n";
  return text;
}

// A chain 1-2-...-n of equal lines.
std::string chain(int n) {
  std::string text = buses(n) + std::to_string(n - 1) + "\n";
  for (int k = 1; k < n; ++k) text += std::to_string(k) + " " + std::to_string(k + 1) + " 0.001 0.01 0.002\n";
  return text + "0\n";
}

TEST(EndToEnd, BannerFirstThenPromptAfterBothFilesThenTheReport) {
  TempDir dir;
  dir.write("windfarm.txt", kFarmText);
  dir.write("windsystem.txt", kThreeBusText);
  const ProgramRun run = run_program(dir, "11\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.out.rfind(kBanner + kPrompt + "当风速v为 11.000000m/s\n", 0), 0u) << run.out;
  // The console carries the report as result.txt does, but for its two timing lines.
  const std::string report = run.out.substr(kBanner.size() + kPrompt.size());
  const std::string result = dir.read("result.txt");
  const std::size_t console_rule = report.find(std::string(34, '-') + "\n");
  const std::size_t result_rule = result.find(std::string(29, '-') + "\n");
  ASSERT_NE(console_rule, std::string::npos);
  ASSERT_EQ(console_rule, result_rule);
  EXPECT_EQ(report.substr(0, console_rule), result.substr(0, result_rule));
  const std::size_t console_tail = report.find("节点号", console_rule);
  const std::size_t result_tail = result.find("节点号", result_rule);
  EXPECT_EQ(report.substr(console_tail), result.substr(result_tail));
  EXPECT_NE(report.find("\n程序耗时："), std::string::npos);
  EXPECT_NE(result.find("\n程序耗时:  "), std::string::npos);
}

// Nothing on the console and an empty result.txt, as ever, but a line on
// standard error that says why and which program takes the network.
TEST(EndToEnd, TwentyOneBusesEndWithStatusOneAnEmptyResultAndOneLineSayingWhy) {
  TempDir dir;
  dir.write("windfarm.txt", kFarmText);
  dir.write("windsystem.txt", "\n" + buses(21) + "garbage that is never read");
  dir.write("result.txt", "an earlier report\n");
  const ProgramRun run = run_program(dir, "11\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kBanner);
  EXPECT_EQ(run.err, "windsystem.txt:2: windflow 最多计算 20 个节点的网络，读到 21；任意规模的网络请用 windflow-flow\n");
  EXPECT_EQ(dir.read("result.txt"), "");
}

TEST(EndToEnd, TwentyBusesAreSolved) {
  TempDir dir;
  dir.write("windfarm.txt", kFarmText);
  dir.write("windsystem.txt", chain(20));
  const ProgramRun run = run_program(dir, "0\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("  20   1.000000   0.000000"), std::string::npos);
  EXPECT_NE(run.out.find("\nQloss="), std::string::npos);
}

TEST(EndToEnd, APromptOnlyAfterBothFilesWereRead) {
  TempDir dir;
  dir.write("windfarm.txt", kFarmText);
  dir.write("windsystem.txt", "3\n1 0 0 0 0 0 0 0\n");
  const ProgramRun run = run_program(dir, "11\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, kBanner);
}

// An unlisted speed was once solved with no mechanical power and reported as a
// success; now it is bad input, told on the console as before and on standard
// error with the speeds the program takes.
TEST(EndToEnd, AnUnlistedSpeedIsBadInputAndLeavesNoReport) {
  for (const char* typed : {"12", "99", "-5", "+12", "010"}) {
    TempDir dir;
    dir.write("windfarm.txt", kFarmText);
    dir.write("windsystem.txt", kThreeBusText);
    dir.write("result.txt", "an earlier report\n");
    const ProgramRun run = run_program(dir, std::string("  ") + typed + "\n");
    EXPECT_EQ(run.status, 2) << typed;
    EXPECT_EQ(run.out, kBanner + kPrompt + "输入数据错误\n") << typed;
    EXPECT_EQ(run.err, std::string("标准输入:1: 风速应为所列风速 5、7、9、11、13、14、15、17、19、21 m/s 之一，"
                                   "或 0（额定风速），读到 ") + typed + "\n");
    EXPECT_EQ(dir.read("result.txt"), "") << typed;
  }
}

// Machines whose leakage reactance caps their power below the farm's mechanical
// power: no slip balances it, and the run ends with the log so far and a message.
TEST(EndToEnd, APowerFlowWithoutSolutionEndsWithStatusThreeAndNoReport) {
  TempDir dir;
  std::string farm = kFarmText;
  farm.replace(farm.find("X1 0.0796"), 9, "X1 2.0");
  farm.replace(farm.find("X2 0.0892"), 9, "X2 2.0");
  dir.write("windfarm.txt", farm);
  dir.write("windsystem.txt", kThreeBusText);
  const auto start = std::chrono::steady_clock::now();
  const ProgramRun run = run_program(dir, "0\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "");
  const std::string result = dir.read("result.txt");
  EXPECT_EQ(result.rfind("当风速v为 13.500000m/s\n迭代次数", 0), 0u);
  const std::string message = "潮流计算失败：";
  ASSERT_NE(result.find("\n" + message), std::string::npos) << result;
  EXPECT_EQ(result.substr(result.size() - 1), "\n");
  // The iteration's message, then the full Newton method's: the machines cannot
  // deliver the farm's power into any network.
  const std::size_t second = result.find('\n', result.find(message)) + 1;
  EXPECT_EQ(result.rfind("完整牛顿法：风电场机械功率 ", second), second) << result;
  EXPECT_EQ(result.find('\n', second), result.size() - 1);
  EXPECT_EQ(result.find("节点号"), std::string::npos);
  EXPECT_EQ(run.out.substr(run.out.size() - result.size()), result);
}

// A name with control bytes (ESC, BEL), a formula's sign or a comma is the
// same field in every CSV file: buses.csv, hosting.csv, busmap.csv, and a
// time label of series.csv.
TEST(EndToEnd, ANameIsWrittenAlikeInEveryCsv) {
  const std::pair<std::string, std::string> names[] = {
      {"Bus 4 HV", "\x1b[31mred"}, {"Bus 5 HV", "bell\x07"}, {"Bus 9 LV", "=SUM(A1)"}, {"Bus 10 LV", "one, two"}};
  const std::string fields[] = {"\\x1b[31mred", "bell\\x07", "'=SUM(A1)", "\"one, two\""};
  std::string case_text = testing::read_file(std::string(WINDFLOW_SOURCE_DIR) + "/tests/import/cases/ieee14.m");
  for (const auto& [old_name, name] : names) case_text.replace(case_text.find("'" + old_name + "'"), old_name.size() + 2, "'" + name + "'");
  TempDir dir;
  dir.write("named.m", case_text);
  std::string farm = kFarmText;
  dir.write("farm.txt", farm.replace(farm.find("节点 1"), std::string("节点 1").size(), "节点 7"));
  std::string wind = "time,speed_m_s\n";
  for (const auto& [old_name, name] : names) wind += "\"" + name + "\",9\n";
  dir.write("wind.csv", wind);
  const std::string plant = " --case named.m --farm farm.txt";
  ASSERT_EQ(testing::run_in(dir, std::string("'") + testing::kWindflowFlow + "'" + plant + " --out flow").status, 0);
  ASSERT_EQ(testing::run_in(dir, std::string("'") + testing::kWindflowLimit + "'" + plant + " --buses 4,5,9,10 --out limit").status, 0);
  ASSERT_EQ(testing::run_in(dir, std::string("'") + testing::kWindflowImport + "' named.m --wind-bus 7 --out import").status, 0);
  ASSERT_EQ(testing::run_in(dir, std::string("'") + testing::kWindflowSeries + "'" + plant + " --wind wind.csv --out series").status, 0);
  const std::string buses = dir.read("flow/buses.csv"), hosting = dir.read("limit/hosting.csv");
  const std::string busmap = dir.read("import/busmap.csv"), series = dir.read("series/series.csv");
  const char* const numbers[] = {"4", "5", "9", "10"};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(numbers[k]);
    EXPECT_NE(buses.find("\n" + std::string(numbers[k]) + "," + fields[k] + ",PQ,"), std::string::npos) << buses;
    EXPECT_NE(hosting.find("\n" + std::string(numbers[k]) + "," + fields[k] + ","), std::string::npos) << hosting;
    EXPECT_NE(busmap.find("," + std::string(numbers[k]) + ",PQ," + fields[k] + "\n"), std::string::npos) << busmap;
    EXPECT_NE(series.find("\n" + fields[k] + ",9,"), std::string::npos) << series;
  }
  for (const std::string* file : {&buses, &hosting, &busmap, &series})
    EXPECT_EQ(file->find_first_of("\x1b\x07"), std::string::npos);
}

}  // namespace
}  // namespace windflow
