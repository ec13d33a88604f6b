// The branch flows at both ends, the shunt powers and the network's losses.
#pragma once

#include "driver/report_streams.h"
#include "input/network_file.h"

namespace windflow {

// Writes the branch table, the shunt table and the losses to both streams.
void report_branch_flows(const Network& net, ReportStreams& out);

}  // namespace windflow
