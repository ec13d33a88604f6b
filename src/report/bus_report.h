// The bus results: the bus table, the slack bus power and the PV buses'
// reactive powers.
#pragma once

#include "model/network.h"
#include "model/operating_point.h"
#include "report/report_streams.h"

namespace windflow {

// Writes the bus table, the slack bus power and the PV list to both streams.
// The point holds the solution with its powers completed (complete_bus_powers).
void report_bus_results(const Network& net, const OperatingPoint& point, ReportStreams& out);

}  // namespace windflow
