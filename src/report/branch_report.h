// The branch flows at both ends, the shunt powers and the network's losses.
#pragma once

#include "model/network.h"
#include "model/operating_point.h"
#include "report/report_streams.h"

namespace windflow {

// Writes the branch table, the shunt table and the losses to both streams.
void report_branch_flows(const Network& net, const OperatingPoint& point, ReportStreams& out);

}  // namespace windflow
