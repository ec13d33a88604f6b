#include "apps/windflow_run.h"

#include <string>

#include "input/network_file.h"
#include "input/token_reader.h"
#include "input/wind_farm_file.h"
#include "iteration/fallback.h"
#include "iteration/joint_iteration.h"
#include "network/admittance.h"
#include "platform/file_set.h"
#include "platform/output_file.h"
#include "report/branch_report.h"
#include "report/bus_report.h"
#include "report/iteration_report.h"
#include "solver/solved_state.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {

constexpr int kBannerRuleWidth = 57;
const char* const kResultPath = "result.txt";

void write_banner(TextOutput& console) {
  const std::string rule = "\t" + std::string(kBannerRuleWidth, '=') + " ";
  console.write(rule + "\n\n");
  console.write("\t\t欢迎使用含风电场的潮流计算程序! \n\n");
  console.write("\t\t  windflow 开发组编写，供电力系统教学与研究使用 \n");
  console.write("\t\t\t\t\t\t\t2010年2月  \n");
  console.write(rule + "\n\n");
}

[[noreturn]] void cannot_write(const char* what, const FileStatus& status) {
  throw Error(ErrorKind::kCannotWrite, status.path + ": " + what + "（" + status.reason + "）", WINDFLOW_LITERAL_ENCODING);
}

// result.txt is emptied before the network is read, so that a run stopped by
// bad input leaves no report of an earlier run; the report itself is renamed
// into place when the run ends.
void empty_result() {
  const FileStatus emptied = replace_with_empty_file(kResultPath);
  if (!emptied.ok()) cannot_write("无法创建或清空结果文件", emptied);
}

// An input file's name in messages is its path: the name alone in the working
// directory, as it always was.  The folder is joined as text, whatever bytes
// it holds: both systems take '/', and a doubled separator.
std::string input_path(const WindflowRequest& request, const char* name) {
  const std::string& dir = request.input_dir;
  if (dir.empty()) return name;
  return dir + (dir.back() == '/' ? "" : "/") + name;
}

}  // namespace

int read_wind_speed(ByteSource& in, const std::string& source, TextOutput& console) {
  TokenReader reader(in, source);
  const int wind_speed = reader.integer("风速（整数，单位 m/s）");
  if (is_listed_speed(wind_speed)) return wind_speed;
  console.write("输入数据错误\n");
  std::string listed;
  for (const TurbinePower& entry : kPowerTable)
    if (entry.speed != kRatedSpeedCode) listed += (listed.empty() ? "" : "、") + std::to_string(entry.speed);
  reader.fail("风速应为所列风速 " + listed + " m/s 之一，或 0（额定风速），读到 " + reader.token());
}

PowerFlowResult solve_and_report(const WindFarm& farm, const Network& network, int wind_speed, ReportStreams& out) {
  const double Pm = mechanical_power(wind_speed, farm);
  const Network net = with_farm(network, farm);
  const Admittance Y = build_admittance(net);
  JointWorkspace ws(net, Y);
  IterationReport log(out, shown_speed(wind_speed));
  PowerFlowResult flow = solve_operating_point(net, Y, farm, Pm, ws, log);
  if (!flow.converged()) return flow;
  complete_bus_powers(net, Y, flow.point);
  report_bus_results(net, flow.point, out);
  report_branch_flows(net, flow.point, out);
  return flow;
}

bool run_windflow(const WindflowRequest& request, ByteSource& console_in, ConsoleOutput& console) {
  write_banner(console);
  const WindFarm farm = read_wind_farm(input_path(request, "windfarm.txt"));

  empty_result();
  // Kept in memory: the temporary file beside result.txt exists only while it is written and renamed.
  OutputFile result(kResultPath);

  const Network net = read_network(farm, input_path(request, "windsystem.txt"));

  // The prompt is shown before the wait: the console keeps its text in
  // blocks, which it hands on by itself only when full.
  console.write("请输入风速v在：5,7,9,11,13,14,15,17,19,21或者额定风速（0）中一种风速\n");
  console.flush();
  // A speed on the command line is taken as if typed: the console shows the same.
  const std::string argument = request.wind_speed.value_or("");
  TextBytes argument_bytes(argument);
  const int wind_speed = request.wind_speed ? read_wind_speed(argument_bytes, "命令行", console)
                                            : read_wind_speed(console_in, "标准输入", console);

  ReportStreams out(console, result);
  const PowerFlowResult flow = solve_and_report(farm, net, wind_speed, out);
  if (const FileStatus committed = result.commit(); !committed.ok()) cannot_write("写入结果文件失败", committed);
  return flow.converged();
}

}  // namespace windflow
