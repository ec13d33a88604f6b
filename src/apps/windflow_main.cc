// windflow: power flow of a small network with a wind farm of induction
// generators.  Reads windfarm.txt, windsystem.txt and a wind speed; writes the
// report to the console and to result.txt.
#include <string>

#include "apps/windflow_run.h"
#include "cli/exit_status.h"
#include "cli/main_wrapper.h"
#include "cli/options.h"
#include "platform/console.h"
#include "platform/console_output.h"

namespace {

using namespace windflow;

int windflow_run(int argc, char** argv) {
  WindflowRequest request;
  CommandLine command_line(
      "windflow", "Usage: windflow [SPEED] [--dir DIR]",
      "The power flow of a network of at most 20 buses with a wind farm of\n"
      "induction generators, the machines' slip solved with the bus voltages.\n"
      "Reads windfarm.txt and windsystem.txt (in DIR, default the working\n"
      "directory) and the wind speed in m/s: 5, 7, 9, 11, 13, 14, 15, 17, 19, 21,\n"
      "or 0 for the rated speed, typed at the prompt or given as SPEED (then\n"
      "nothing is read from standard input).  Writes the report to the console and\n"
      "to result.txt in the working directory, in GBK; a terminal shows it in its\n"
      "own encoding.\n",
      exit_status_help({{kExitOk, "solved"},
                        {kExitTooManyBuses, "more than 20 buses (windflow-flow takes any size)"},
                        {kExitBadInput, "bad input or options, or a result.txt that cannot be written"},
                        {kExitNoSolution, "no operating point (the report ends with the reason)"}}));
  command_line.option("--dir", "DIR", {"the folder of the two input files (default: .)"},
                      "--dir needs a folder", request.input_dir);
  command_line.positional([&](const std::string& arg) {
    // "windflow 5 7" stops here with both values named. The text itself is not checked yet:
    // "windflow abc" fails later, in read_wind_speed.
    if (request.wind_speed) command_line.usage_error("one wind speed only, got '" + *request.wind_speed + "' and '" + arg + "'");
    request.wind_speed = arg;
  });
  // Returning here leaves an earlier result.txt as it was, since only run_windflow empties it.
  if (!command_line.parse(argc, argv, standard_output())) return kExitOk;
  // False means that no operating point was found; the report has been written all the same.
  return run_windflow(request, standard_input(), standard_output()) ? kExitOk : kExitNoSolution;
}

}  // namespace

int main(int argc, char** argv) {
  // With kGbk a message already in GBK is passed on unconverted. The prompt appears only where the
  // console window would close with the program.
  const windflow::ProgramMessages messages{windflow::TextEncoding::kGbk, "按回车键关闭窗口。"};
  return windflow::run_main(messages, [&] { return windflow_run(argc, argv); });
}
