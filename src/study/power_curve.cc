/*
 * Turns a turbine's listed points into its power at any wind speed. The points come from the
 * built-in table or from a CSV file, and both ways end in the constructor, which takes them
 * unchecked. Their rising order is therefore kept by the sort in default_power_curve and the row
 * checks in read_power_curve, and kW searches and interpolates on the strength of it.
 */
#include "study/power_curve.h"

#include <algorithm>
#include <fstream>

#include "import/power_case.h"
#include "input/token_reader.h"
#include "platform/input_file.h"
#include "study/csv_lines.h"
#include "windfarm/power_table.h"

namespace windflow {

PowerCurve::PowerCurve(std::vector<PowerCurvePoint> points) : points_(std::move(points)) {
  // The loop reads points_, since the argument has already been moved from.
  for (const PowerCurvePoint& p : points_) rated_kW_ = std::max(rated_kW_, p.kW);
}

double PowerCurve::kW(double speed) const {
  // The negated comparison sends a NaN speed to 0 as well.
  if (!(speed >= points_.front().speed) || speed > points_.back().speed) return 0.0;
  // The first point above the speed; the speed lies in [a, b).
  auto above = std::upper_bound(points_.begin(), points_.end(), speed,
                                [](double v, const PowerCurvePoint& p) { return v < p.speed; });
  // Only a speed equal to the last point's gets here, and it still has that point's power.
  if (above == points_.end()) return points_.back().kW;
  const PowerCurvePoint& a = *(above - 1);
  const PowerCurvePoint& b = *above;
  // Between (4 m/s, 100 kW) and (6 m/s, 300 kW), a speed of 5 gives 100 + 200 * 1 / 2 = 200 kW.
  return a.kW + (b.kW - a.kW) * (speed - a.speed) / (b.speed - a.speed);
}

PowerCurve default_power_curve() {
  std::vector<PowerCurvePoint> points;
  for (const TurbinePower& entry : kPowerTable) points.push_back({shown_speed(entry.speed), entry.per_unit * kKilowattsPerUnit});
  // Sorting comes before the cut-out point is added, so that back() is the highest listed speed,
  // whose power is held.
  std::sort(points.begin(), points.end(), [](const PowerCurvePoint& a, const PowerCurvePoint& b) { return a.speed < b.speed; });
  points.push_back({kCutOutSpeed, points.back().kW});
  return PowerCurve(points);
}

PowerCurve read_power_curve(const std::string& path) {
  InputFile file(path);
  require_open(file, path, Language::kEnglish);
  return read_power_curve(file.stream(), path);
}

PowerCurve read_power_curve(std::istream& in, const std::string& source) {
  CsvLines lines(in, source);
  std::vector<std::string> fields;
  if (!lines.next(fields)) lines.fail("an empty power curve: a header speed_m_s,power_kW and a row per speed expected");
  double ignored = 0.0;
  if (fields.size() != 2)
    lines.fail("the header has " + std::to_string(fields.size()) + " fields; a power curve has two, speed_m_s,power_kW");
  // Without this test a file lacking its header would silently lose its first row.
  if (parse_decimal(fields[0], ignored))
    lines.fail("the first line is the header speed_m_s,power_kW, got the number " + shown(fields[0]));
  std::vector<PowerCurvePoint> points;
  while (lines.next(fields)) {
    if (fields.size() != 2)
      lines.fail(std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                 "; a row of the power curve is speed_m_s,power_kW");
    PowerCurvePoint p;
    if (!parse_decimal(fields[0], p.speed)) lines.fail("the speed is not a number: " + shown(fields[0]));
    if (!parse_decimal(fields[1], p.kW)) lines.fail("the power is not a number: " + shown(fields[1]));
    if (p.speed < 0.0) lines.fail("the speed is negative: " + shown(fields[0]));
    if (p.kW < 0.0) lines.fail("the power is negative: " + shown(fields[1]));
    // Equal speeds are refused too, because kW divides by the difference between neighbouring
    // speeds.
    if (!points.empty() && !(p.speed > points.back().speed))
      lines.fail("the speed " + shown(fields[0]) + " is not above the row before's");
    points.push_back(p);
  }
  if (points.size() < 2) lines.fail("a power curve needs at least two rows");
  return PowerCurve(points);
}

}  // namespace windflow
