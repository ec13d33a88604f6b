// The physics a printed report must hold, whatever its numbers: the power
// balance, each bus's injection from the printed voltages, and the flows
// adding up at every bus.  Each check runs GoogleTest expectations.
#pragma once

#include "support/report_parser.h"
#include "support/test_support.h"

namespace windflow::testing {

// Generation minus load of every bus as printed, against the losses; the wind
// bus injects its generators' powers alone.
void check_power_balance(const Example& e, const PrintedReport& r);

// Each bus's injection from the printed voltages and the network's admittance
// matrix against its printed generation minus load.
void check_bus_mismatches(const Example& e, const PrintedReport& r);

// The flows out of a bus through its branches and shunts add up to its injection.
void check_flows_add_up(const Example& e, const PrintedReport& r);

}  // namespace windflow::testing
