// The bus results: the bus table, the slack bus power and the PV buses'
// reactive powers.
#pragma once

#include <vector>

#include "driver/report_streams.h"
#include "input/records.h"
#include "network/matrix.h"

namespace windflow {

// Completes the bus records at the converged state: Qg of every PV bus and Pg,
// Qg of the slack bus n, each its injection plus its load.
void complete_bus_powers(int n, std::vector<Bus>& buses, const Matrix& G, const Matrix& B,
                         const std::vector<int>& pv_buses, int npv);

// complete_bus_powers, then writes the bus table, the slack bus power and the
// PV list to both streams.  pv_buses holds the PV bus numbers at 1..npv.
void report_bus_results(int n, std::vector<Bus>& buses, const Matrix& G, const Matrix& B,
                        const std::vector<int>& pv_buses, int npv, int slack, ReportStreams& out);

}  // namespace windflow
