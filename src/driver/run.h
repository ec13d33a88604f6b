// One run of the program: banner, input, power flow and report.
#pragma once

#include <istream>
#include <ostream>

namespace windflow {

// Exit statuses of a run.
constexpr int kExitOk = 0;
constexpr int kExitTooManyBuses = 1;  // no message
constexpr int kExitBadInput = 2;      // message on standard error
constexpr int kExitNoSolution = 3;    // message in the report

// Reads windfarm.txt and windsystem.txt in the working directory and the wind
// speed from `console_in`, writes the report to `console` and to result.txt, and
// returns the exit status of a run that reached its end: kExitOk, or
// kExitNoSolution when the power flow fails.  Bad input throws InputError and
// more than 20 buses TooManyBuses.
int run_windflow(std::istream& console_in, std::ostream& console);

}  // namespace windflow
