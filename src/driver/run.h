// One run of the program: banner, input, power flow and report.
#pragma once

#include <istream>
#include <ostream>
#include <vector>

#include "driver/report_streams.h"
#include "input/network_file.h"
#include "input/records.h"
#include "network/admittance.h"
#include "network/matrix.h"
#include "solver/newton.h"

namespace windflow {

// Exit statuses of a run.
constexpr int kExitOk = 0;
constexpr int kExitTooManyBuses = 1;  // no message
constexpr int kExitBadInput = 2;      // message on standard error
constexpr int kExitNoSolution = 3;    // message in the report

// The arrays of one power flow, sized for the network and zeroed.  Indices
// start at 1, as the bus numbers do.
struct PowerFlowArrays {
  explicit PowerFlowArrays(const Network& net);

  std::vector<int> pv_buses;  // PV bus numbers in increasing order, from 1
  std::vector<MutualAdmittance> mutual;  // one per branch
  std::vector<Complex> self;             // one per bus
  std::vector<double> Pspec;             // n
  std::vector<double> Qspec;             // m + 1
  std::vector<double> dx;                // n + m + 1
  Matrix G;                              // order n
  Matrix B;
  Matrix J;  // order n + m
};

// The wind speed typed at the console: one integer.  Throws InputError.
int read_wind_speed(std::istream& console_in);

// Everything after the wind speed is read: the farm's mechanical power (an
// unlisted speed's message goes to out.console()), the admittance matrix, the
// iteration and, when it converged, both report sections.  On return net.buses
// holds the solution with the powers that the report completes.
PowerFlowResult solve_and_report(const WindFarm& farm, Network& net, int wind_speed, ReportStreams& out);

// Reads windfarm.txt and windsystem.txt in the working directory and the wind
// speed from `console_in`, writes the report to `console` and to result.txt, and
// returns the status of a run that reached its end (see solve_and_report).
// Bad input throws InputError, and more than 20 buses TooManyBuses.
int run_windflow(std::istream& console_in, std::ostream& console);

}  // namespace windflow
