#include "solver/newton.h"

#include <chrono>
#include <cmath>
#include <iomanip>
#include <string>

#include "solver/gauss.h"
#include "solver/jacobian.h"
#include "solver/mismatch.h"
#include "windfarm/generator.h"

namespace windflow {
namespace {

long long clock_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool all_finite(const std::vector<double>& v, int first, int last) {
  for (int k = first; k <= last; ++k)
    if (!std::isfinite(v[k])) return false;
  return true;
}

bool state_finite(const std::vector<Bus>& buses, int n, double s) {
  for (int i = 1; i <= n; ++i)
    if (!std::isfinite(buses[i].V) || !std::isfinite(buses[i].theta)) return false;
  return std::isfinite(s);
}

PowerFlowResult fail(PowerFlowResult result, PowerFlowStatus status, ReportStreams& out) {
  // Reached only after result.iterations iterations, the limit for kNoConvergence.
  result.status = status;
  std::ostream& line = out.line();
  if (status == PowerFlowStatus::kNoConvergence)
    line << "潮流计算不收敛：迭代 " << result.iterations << " 次后最大功率误差仍为 " << result.largest;
  else
    line << "潮流计算失败：第 " << result.iterations + 1
         << " 次迭代出现非有限数值（迭代发散、雅可比矩阵奇异或电压为零），没有结果";
  out.to_both();
  return result;
}

}  // namespace

PowerFlowResult solve_power_flow(int n, int m, std::vector<Bus>& buses, const Matrix& G, const Matrix& B,
                                 std::vector<double>& Pspec, std::vector<double>& Qspec, std::vector<double>& dx,
                                 Matrix& J, const WindFarm& farm, int wind_speed, double Pm, ReportStreams& out,
                                 int max_iterations) {
  const int w = farm.bus;
  const int slip = n + m;  // the slip's row in dx
  for (int i = 1; i <= n - 1; ++i) Pspec[i] = buses[i].Pg - buses[i].Pl;
  for (int i = 1; i <= m; ++i) Qspec[i] = buses[i].Qg - buses[i].Ql;
  double s = -0.0004;

  const double shown_speed = wind_speed == 0 ? 13.5 : static_cast<double>(wind_speed);
  out.line() << "当风速v为" << std::setw(10) << shown_speed << "m/s";
  out.to_both();
  out.line() << std::setw(8) << "迭代次数" << std::setw(12) << "转差s" << std::setw(18) << "最大功率误差";
  out.to_both();
  const long long start = clock_ms();

  PowerFlowResult result;
  for (;;) {
    const double Vw = buses[w].V;
    double Pe = 0.0;
    double Qe = 0.0;
    generator_power(Vw, s, farm, Pe, Qe);
    // The wind bus injects the generators' powers alone; its load takes no part.
    buses[w].Pg = Pe;
    Pspec[w] = Pe;
    buses[w].Qg = Qe;
    Qspec[w] = Qe;

    const double largest = power_mismatch(Pspec, Qspec, G, B, buses, dx, n, m, Pe, Pm);
    if (!all_finite(dx, 1, slip)) return fail(result, PowerFlowStatus::kNotFinite, out);
    form_jacobian(G, B, J, buses, n, m, farm, Vw, s);
    gauss_solve(J, dx, n, m);
    if (!all_finite(dx, 1, slip)) return fail(result, PowerFlowStatus::kNotFinite, out);

    for (int i = 1; i <= n - 1; ++i) buses[i].theta = buses[i].theta - dx[i];
    // dx holds relative voltage changes; the step divides by V.
    for (int i = 1; i <= m; ++i) buses[i].V = buses[i].V - dx[n + i - 1] / buses[i].V;
    s = s + dx[slip];
    if (!state_finite(buses, n, s)) return fail(result, PowerFlowStatus::kNotFinite, out);

    ++result.iterations;
    result.slip = s;
    result.largest = largest;
    out.line() << std::setw(4) << result.iterations << std::setw(10) << s << std::setw(18) << largest;
    out.to_both();
    if (std::fabs(largest) <= kTolerance) break;
    if (result.iterations >= max_iterations) return fail(result, PowerFlowStatus::kNoConvergence, out);
  }

  const long long end = clock_ms();
  out.line() << std::string(34, '-');
  out.to_console();
  out.line() << std::string(29, '-');
  out.to_result();
  const double t = static_cast<double>(end - start) / 1000.0;
  out.line() << "程序耗时：" << t << "seconds";
  out.to_console();
  out.line() << "程序耗时:  " << t << "seconds";
  out.to_result();
  return result;
}

}  // namespace windflow
