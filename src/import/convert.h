// A published case turned into the program's network: its model
// (import/case_model.h) renumbered PQ, then PV, then the slack bus last, and
// written with powers in MW and Mvar, per unit on 100 MVA, angles in
// radians, transformers with the ratio end written negative.
#pragma once

#include <string>
#include <vector>

#include "import/power_case.h"
#include "platform/csv.h"
#include "platform/number_text.h"

namespace windflow {

struct ConvertedCase {
  std::string windsystem;  // the network file
  std::string busmap;      // bus,original_bus,type[,name], RFC 4180
  int wind_bus = 0;        // the new number of the farm's bus
  int buses = 0;
  // The case's line behind each line of `windsystem` (element 0 for line 1),
  // so that a refusal by the program's reader can name it.
  std::vector<long long> source_lines;
  std::vector<std::string> notes;  // one line each, for the user
};

// `wind_bus` is in the case's own numbering and must end up a PQ bus.  Throws
// the bad-input Error naming the offending record or value: what the model
// refuses, and what the program's format cannot hold (a phase shift, more
// than kMaxRecords branches or shunts).
ConvertedCase convert_case(const PowerCase& c, long long wind_bus);

// A field of busmap.csv, as every CSV file writes a text (platform/csv.h).
inline std::string csv_field(const std::string& text) { return csv_text(text); }

}  // namespace windflow
