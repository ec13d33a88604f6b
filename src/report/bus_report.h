// The bus results: the bus table, the slack bus power and the PV buses'
// reactive powers.
#pragma once

#include "driver/report_streams.h"
#include "input/network_file.h"

namespace windflow {

// Writes the bus table, the slack bus power and the PV list to both streams.
// The buses hold the solution with their powers completed (complete_bus_powers).
void report_bus_results(const Network& net, ReportStreams& out);

}  // namespace windflow
