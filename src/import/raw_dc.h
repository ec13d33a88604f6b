// The DC links of a PSS/E RAW file as the AC network sees them at the file's
// operating point: each converter a fixed active and reactive power at its
// bus, or (a VSC converter holding its bus's voltage) a fixed active power
// with its reactive power free within its limits.  The DC side is solved
// from the link's own schedule; the AC network is not.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "import/raw_records.h"

namespace windflow {

// One converter, its powers into the AC network (negative where it draws).
struct DcConverter {
  long long bus = 0;
  double P_MW = 0.0;
  double Q_Mvar = 0.0;         // where it does not hold the voltage
  bool holds_voltage = false;  // a VSC converter at AC voltage control
  double V = 1.0;              // the voltage it holds, p.u.
  double Qmin_Mvar = 0.0;
  double Qmax_Mvar = 0.0;
  long long line = 0;
};

struct DcLink {
  std::string name;
  bool blocked = false;  // MDC 0, or a converter out of service: no power flows
  std::string why_blocked;
  std::vector<DcConverter> converters;  // the rectifier (or first converter), then the other
};

// The three lines of a two-terminal DC record; `VM` gives a bus's voltage in
// the file.  The fields read sit where versions 32 to 35 all put them.
// Throws the bad-input Error at the offending line.
DcLink two_terminal_dc(const std::vector<RawRecord>& lines, const std::function<double(long long)>& VM);

// The three lines of a VSC DC record.
DcLink vsc_dc(const std::vector<RawRecord>& lines);

}  // namespace windflow
