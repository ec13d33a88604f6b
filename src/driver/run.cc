#include "driver/run.h"

#include <fstream>
#include <string>
#include <vector>

#include "driver/report_streams.h"
#include "input/network_file.h"
#include "input/token_reader.h"
#include "input/wind_farm_file.h"
#include "network/admittance.h"
#include "network/matrix.h"
#include "report/branch_report.h"
#include "report/bus_report.h"
#include "solver/newton.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {

void write_banner(std::ostream& console) {
  const std::string rule = "\t" + std::string(57, '=') + " ";
  console << rule << std::endl << std::endl;
  console << "\t\t欢迎使用含风电场的潮流计算程序! " << std::endl << std::endl;
  console << "\t\t  windflow 开发组编写，供电力系统教学与研究使用 " << std::endl;
  console << "\t\t\t\t\t\t\t2010年2月  " << std::endl;
  console << rule << std::endl << std::endl;
}

void open_result(std::ofstream& result) {
  const std::string path = "result.txt";
  result.open(path, std::ios::out | std::ios::trunc);
  if (!result.is_open()) throw InputError(path + ": 无法创建或清空结果文件");
}

int read_wind_speed(std::istream& console_in) {
  TokenReader reader(console_in, "标准输入");
  return reader.integer("风速（整数，单位 m/s）");
}

}  // namespace

int run_windflow(std::istream& console_in, std::ostream& console) {
  write_banner(console);
  const WindFarm farm = read_wind_farm();

  set_report_format(console);
  std::ofstream result;
  set_report_format(result);
  open_result(result);

  Network net = read_network(farm);
  const int n = net.n;
  const int m = net.m;

  console << "请输入风速v在：5,7,9,11,13,14,15,17,19,21或者额定风速（0）中一种风速" << std::endl;
  const int wind_speed = read_wind_speed(console_in);
  const double Pm = mechanical_power(wind_speed, farm, console);

  std::vector<int> pv_buses(1, 0);
  for (int k = 1; k <= n; ++k)
    if (net.buses[k].type == kPV) pv_buses.push_back(k);

  // Every array of the run, zeroed; they live until the run ends.
  std::vector<MutualAdmittance> mutual(net.nbranch + 1);
  std::vector<Complex> self(n + 1);
  std::vector<double> Pspec(n, 0.0);
  std::vector<double> Qspec(m + 1, 0.0);
  std::vector<double> dx(n + m + 1, 0.0);
  Matrix G(n);
  Matrix B(n);
  Matrix J(n + m);

  build_admittance(n, net.nbranch, net.nshunt, net.branches, net.shunts, G, B, self, mutual);

  ReportStreams out(console, result);
  const PowerFlowResult flow = solve_power_flow(n, m, net.buses, G, B, Pspec, Qspec, dx, J, farm, wind_speed, Pm, out);
  if (flow.status != PowerFlowStatus::kConverged) return kExitNoSolution;

  report_bus_results(n, net.buses, G, B, pv_buses, net.npv, net.slack, out);
  report_branch_flows(net.nbranch, net.nshunt, net.buses, net.branches, net.shunts, out);
  result.close();
  if (result.fail()) throw InputError("result.txt: 写入结果文件失败");
  return kExitOk;
}

}  // namespace windflow
