// The iteration's part of the report: the wind speed line, the log heading,
// one line per iteration, then the rule and the run time, or the failure.
#pragma once

#include "driver/report_streams.h"
#include "solver/iteration_log.h"

namespace windflow {

class IterationReport : public IterationLog {
 public:
  IterationReport(ReportStreams& out, int wind_speed) : out_(out), wind_speed_(wind_speed) {}

  void begin() override;
  void iteration(int count, double slip, double largest) override;
  void converged(double seconds) override;
  void failed(const PowerFlowResult& result) override;
  void full_newton() override;

 private:
  ReportStreams& out_;
  int wind_speed_;
};

}  // namespace windflow
