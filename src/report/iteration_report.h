// The iteration's part of the report: the wind speed line, the log heading,
// one line per iteration, then the rule and the run time, or the failure.
#pragma once

#include "iteration/iteration_log.h"
#include "report/report_streams.h"

namespace windflow {

class IterationReport : public IterationLog {
 public:
  // `speed` is the wind speed in m/s as the speed line shows it.
  IterationReport(ReportStreams& out, double speed) : out_(out), speed_(speed) {}

  void begin() override;
  void iteration(int count, double slip, double largest) override;
  void converged(double seconds) override;
  void failed(const PowerFlowResult& result) override;
  void exact_newton() override;
  void exact_newton_after_unstable() override;

 private:
  ReportStreams& out_;
  double speed_;
};

}  // namespace windflow
