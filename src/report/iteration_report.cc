/*
 * Writes the log of an iterative power flow run as its events arrive. Each call formats its text
 * in the line shared by ReportStreams and sends it before returning, so nothing is pending between
 * calls. The class holds no record of earlier events, so the order of the lines is the order of
 * the calls.
 */
#include "report/iteration_report.h"

#include <string>

#include "report/rule_widths.h"

namespace windflow {

void IterationReport::begin() {
  out_.line() << "当风速v为" << width(10) << speed_ << "m/s";
  out_.to_both();
  out_.line() << width(8) << "迭代次数" << width(12) << "转差s" << width(18) << "最大功率误差";
  out_.to_both();
}

void IterationReport::iteration(int count, double slip, double largest) {
  out_.line() << width(4) << count << width(10) << slip << width(18) << largest;
  out_.to_both();
}

// The rule and the time line differ between console and result file, so each is formatted and sent
// twice instead of going through to_both().
void IterationReport::converged(double seconds) {
  out_.line() << std::string(kConsoleLogRuleWidth, '-');
  out_.to_console();
  out_.line() << std::string(kResultLogRuleWidth, '-');
  out_.to_result();
  out_.line() << "程序耗时：" << seconds << "seconds";
  out_.to_console();
  out_.line() << "程序耗时:  " << seconds << "seconds";
  out_.to_result();
}

void IterationReport::failed(const PowerFlowResult& result) {
  ReportLine& line = out_.line();
  switch (result.status) {
    case PowerFlowStatus::kNoConvergence:
      line << "潮流计算不收敛：迭代 " << result.iterations << " 次后最大功率误差仍为 " << result.largest;
      break;
    case PowerFlowStatus::kUnstable:
      line << "潮流计算收敛到的运行点不在稳定分支上（支路相角差超过 90 度或转差越过临界转差），不是稳定运行点";
      break;
    case PowerFlowStatus::kNotFinite:
    case PowerFlowStatus::kConverged:
      // The count is of iterations before the failing one: with iterations at 4, the message names
      // the 5th.
      line << "潮流计算失败：第 " << result.iterations + 1
           << " 次迭代出现非有限数值（迭代发散、雅可比矩阵奇异或电压为零），没有结果";
      break;
  }
  // Sent before the second switch, whose out_.line() clears the same buffer that `line` refers to.
  out_.to_both();
  // What the exact Newton method made of it, where it was tried.
  switch (result.exact_newton) {
    case ExactNewtonOutcome::kNotTried:
    case ExactNewtonOutcome::kSolved:
      // Leaves before the to_both() below, which would otherwise write the failure line a second
      // time.
      return;
    case ExactNewtonOutcome::kNoNetworkSolution:
      out_.line() << "完整牛顿法：不计风电场时电网也没有潮流解";
      break;
    case ExactNewtonOutcome::kMagnetisingDraw:
      out_.line() << "完整牛顿法：电网在转差为 0 时承担不了发电机的励磁无功，没有潮流解";
      break;
    case ExactNewtonOutcome::kBeyondLimit:
      out_.line() << "完整牛顿法：风电场机械功率 " << result.Pm << " p.u. 超过电网所能接纳的最大功率 " << result.P_max
                  << " p.u.，没有运行点";
      break;
    case ExactNewtonOutcome::kNotFound:
      out_.line() << "完整牛顿法也未求得运行点";
      break;
  }
  out_.to_both();
}

void IterationReport::exact_newton() {
  out_.line() << "上述迭代未收敛，以下结果由完整牛顿法求得";
  out_.to_both();
}

void IterationReport::exact_newton_after_unstable() {
  out_.line() << "上述迭代收敛到的运行点不在稳定分支上，以下结果由完整牛顿法求得";
  out_.to_both();
}

}  // namespace windflow
