// One run of windflow: banner, input, power flow and report.
#pragma once

#include <optional>
#include <string>

#include "iteration/result.h"
#include "model/farm.h"
#include "model/network.h"
#include "platform/byte_source.h"
#include "platform/console_output.h"
#include "platform/text_output.h"
#include "report/report_streams.h"

namespace windflow {

// The wind speed typed at the console, one integer and a listed speed, read
// from `in`, which `source` names in messages.  Throws the bad-input Error;
// for an unlisted speed after telling the console 输入数据错误.
int read_wind_speed(ByteSource& in, const std::string& source, TextOutput& console);

// Everything after the wind speed is read: the farm's mechanical power at the
// listed speed, the admittance matrix, the iteration and, when it converged,
// the bus powers and both report sections.
// `net` is the network as read; the farm's factor on its shunts is applied here.
PowerFlowResult solve_and_report(const WindFarm& farm, const Network& net, int wind_speed, ReportStreams& out);

// What the command line asks of a run; nothing by default.
struct WindflowRequest {
  // The folder of windfarm.txt and windsystem.txt; empty, the working directory.
  std::string input_dir;
  // The wind speed as given on the command line, read in place of the console's.
  std::optional<std::string> wind_speed;
};

// Reads windfarm.txt and windsystem.txt, and the wind speed from `console_in`
// or the request, writes the report to `console` and to result.txt in the
// working directory.  Returns whether the power flow found an operating point
// (where not, the report ends with the reason).  Bad input throws the
// bad-input Error, more than 20 buses kTooManyBuses, and a result.txt that
// cannot be written kCannotWrite.
bool run_windflow(const WindflowRequest& request, ByteSource& console_in, ConsoleOutput& console);

}  // namespace windflow
