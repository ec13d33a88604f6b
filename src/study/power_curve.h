// One turbine's power at any wind speed: a curve of listed points, linear
// between them, zero below the first speed (cut-in) and above the last
// (cut-out).  The program's own curve is the table windflow looks speeds up
// in; a user's turbine comes from a CSV file `speed_m_s,power_kW`.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "model/units.h"

namespace windflow {

// kW per unit on the 100 MVA base.
constexpr double kKilowattsPerUnit = kBaseMVA * 1000.0;

// The default curve's cut-out: above it the turbines stop; from the table's
// last speed up to it they hold the last listed power.
constexpr double kCutOutSpeed = 25.0;

struct PowerCurvePoint {
  double speed = 0.0;  // m/s
  double kW = 0.0;     // one turbine
};

class PowerCurve {
 public:
  // Speeds increasing, at least two points.
  explicit PowerCurve(std::vector<PowerCurvePoint> points);

  double kW(double speed) const;
  double per_unit(double speed) const { return kW(speed) / kKilowattsPerUnit; }
  double rated_kW() const { return rated_kW_; }  // the largest power of the curve
  const std::vector<PowerCurvePoint>& points() const { return points_; }

 private:
  std::vector<PowerCurvePoint> points_;
  double rated_kW_ = 0.0;
};

// windflow's table (src/windfarm/power_table.h): the listed speeds with the
// rated speed at 13.5 m/s, and the power of the last listed speed held to
// kCutOutSpeed.
PowerCurve default_power_curve();

// A CSV file with a header line and rows `speed_m_s,power_kW`: speeds from 0
// and strictly increasing, powers from 0, at least two rows.  Throws the
// bad-input Error "file:line: message".
PowerCurve read_power_curve(const std::string& path);
// The same of a stream, `source` naming it in messages.
PowerCurve read_power_curve(std::istream& in, const std::string& source);

}  // namespace windflow
