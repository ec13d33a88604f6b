/*
 * Drives one run from the input files to the finished report. The farm's data is read first
 * because reading the network needs it; result.txt is then emptied and a temporary file opened
 * before the network and the wind speed are read. Solving fills the network in place, and the
 * report sections read it from there. The outcome travels back as a status, while bad input and
 * file errors leave as exceptions.
 */
#include "driver/run.h"

#include <memory>
#include <string>

#include "driver/output_file.h"
#include "input/token_reader.h"
#include "input/wind_farm_file.h"
#include "network/admittance.h"
#include "report/branch_report.h"
#include "report/bus_report.h"
#include "report/iteration_report.h"
#include "solver/bus_powers.h"
#include "solver/full_newton.h"
#include "solver/workspace.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {

constexpr int kBannerRuleWidth = 57;
const char* const kResultPath = "result.txt";

void write_banner(std::ostream& console) {
  const std::string rule = "\t" + std::string(kBannerRuleWidth, '=') + " ";
  console << rule << "\n\n";
  console << "\t\t欢迎使用含风电场的潮流计算程序! " << "\n\n";
  console << "\t\t  windflow 开发组编写，供电力系统教学与研究使用 " << "\n";
  console << "\t\t\t\t\t\t\t2010年2月  " << "\n";
  console << rule << "\n\n";
}

// result.txt is emptied before the network is read, so that a run stopped by
// bad input leaves no report of an earlier run; the report itself is renamed
// into place when the run ends.
void empty_result() {
  try {
    replace_with_empty_file(kResultPath);
  } catch (const OutputError& e) {
    // main() turns InputError into a message and an exit status but does not catch OutputError,
    // hence the conversion here and below.
    throw InputError(e.path() + ": 无法创建或清空结果文件（" + e.reason() + "）");
  }
}

}  // namespace

int read_wind_speed(std::istream& console_in) {
  TokenReader reader(console_in, "标准输入");
  return reader.integer("风速（整数，单位 m/s）");
}

PowerFlowResult solve_and_report(const WindFarm& farm, Network& net, int wind_speed, ReportStreams& out) {
  // An unlisted speed gets a message only; the calculation goes on with it.
  if (!is_listed_speed(wind_speed)) out.console() << "输入数据错误" << "\n";
  const double Pm = mechanical_power(wind_speed, farm);
  const Admittance Y = build_admittance(net);
  SolverWorkspace ws(net);
  IterationReport log(out, wind_speed);
  const PowerFlowResult flow = solve_operating_point(net, Y, farm, Pm, ws, log);
  // Without convergence the voltages are no solution, so the bus powers and both report sections
  // are skipped.
  if (!flow.converged()) return flow;
  complete_bus_powers(net, Y);
  report_bus_results(net, out);
  report_branch_flows(net, out);
  return flow;
}

int run_windflow(std::istream& console_in, std::ostream& console) {
  write_banner(console);
  const WindFarm farm = read_wind_farm();

  set_report_format(console);
  empty_result();
  // Held by pointer so that it can be created inside the try and outlive it. If a later step
  // throws, its destructor removes the temporary file and result.txt stays empty.
  std::unique_ptr<OutputFile> result;
  try {
    result = std::make_unique<OutputFile>(kResultPath);
  } catch (const OutputError& e) {
    throw InputError(e.path() + ": 无法创建结果文件（" + e.reason() + "）");
  }
  set_report_format(result->stream());

  Network net = read_network(farm);

  // Reading the console flushes it first: the prompt is shown before the wait.
  console << "请输入风速v在：5,7,9,11,13,14,15,17,19,21或者额定风速（0）中一种风速" << "\n";
  const int wind_speed = read_wind_speed(console_in);

  ReportStreams out(console, result->stream());
  const PowerFlowResult flow = solve_and_report(farm, net, wind_speed, out);
  try {
    // Runs without convergence too, so result.txt receives what was written up to then; the exit
    // status tells the two cases apart.
    result->commit();
  } catch (const OutputError& e) {
    throw InputError(e.path() + ": 写入结果文件失败（" + e.reason() + "）");
  }
  return flow.status == PowerFlowStatus::kConverged ? kExitOk : kExitNoSolution;
}

}  // namespace windflow
