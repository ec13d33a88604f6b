// One run of the program: banner, input, power flow and report.
#pragma once

#include <istream>
#include <ostream>

#include "driver/report_streams.h"
#include "input/network_file.h"
#include "input/records.h"
#include "solver/iteration_log.h"

namespace windflow {

// Exit statuses of a run.
constexpr int kExitOk = 0;
constexpr int kExitTooManyBuses = 1;  // no message
constexpr int kExitBadInput = 2;      // message on standard error
constexpr int kExitNoSolution = 3;    // message in the report

// The wind speed typed at the console: one integer.  Throws InputError.
int read_wind_speed(std::istream& console_in);

// Everything after the wind speed is read: the farm's mechanical power (an
// unlisted speed's message goes to out.console()), the admittance matrix, the
// iteration and, when it converged, the bus powers and both report sections.
// On return net.buses holds the solution.
PowerFlowResult solve_and_report(const WindFarm& farm, Network& net, int wind_speed, ReportStreams& out);

// Reads windfarm.txt and windsystem.txt in the working directory and the wind
// speed from `console_in`, writes the report to `console` and to result.txt, and
// returns the status of a run that reached its end (see solve_and_report).
// Bad input throws InputError, and more than 20 buses TooManyBuses.
int run_windflow(std::istream& console_in, std::ostream& console);

}  // namespace windflow
