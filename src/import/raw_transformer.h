// A PSS/E transformer record (4 lines for two windings, 5 for three) in the
// case model: the winding ratios (code CW) and impedances (code CZ) on the
// system base and the bus base voltages, the magnetising admittance (code
// CM) as a shunt at the winding 1 bus; two windings as one branch with the
// ratio at bus I, three as a star of three branches about a star bus.
#pragma once

#include <functional>
#include <vector>

#include "import/power_case.h"
#include "import/raw_records.h"

namespace windflow {

struct RawTransformer {
  std::vector<CaseBranch> branches;  // one, or three to the star bus
  bool has_star = false;
  CaseBus star;            // its number is the caller's
  long long mag_bus = 0;   // the winding 1 bus, while that winding is in service
  double mag_g = 0.0;      // per unit on the system base
  double mag_b = 0.0;
  std::vector<long long> tables;  // impedance correction tables its windings name (TAB)
  bool controlled = false;        // a winding's tap or phase control (COD) held at its present setting
};

// `lines` are the record's 4 or 5 lines, `version` 32 to 35, `base_kV`
// gives a bus's base voltage (0 where none), `star_number` the number for a
// star bus.  Throws the bad-input Error at the offending line.
RawTransformer raw_transformer(const std::vector<RawRecord>& lines, int version, double system_base,
                               const std::function<double(long long)>& base_kV, long long star_number);

}  // namespace windflow
