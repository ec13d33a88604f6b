// The wind of a series: a CSV file with a header line, then one row per step:
// a time label (any text, kept as it is), then the wind speed in m/s of every
// farm in the order of the farms, or a single speed for all of them.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace windflow {

// Ten million steps: more than a thousand years of hours, a year of
// three-second steps.
constexpr std::size_t kMaxWindSteps = 10'000'000;

class WindSeries {
 public:
  int columns() const { return columns_; }  // 1: one speed for every farm
  std::size_t steps() const { return time_ends_.size(); }
  std::string time(std::size_t step) const;
  double speed(std::size_t step, int farm) const {
    return speeds_[step * columns_ + (columns_ == 1 ? 0 : farm)];
  }

 private:
  friend WindSeries read_wind_series(std::istream& in, const std::string& source, int farms);
  int columns_ = 0;
  std::vector<double> speeds_;           // row by row
  std::string times_;                    // the labels one after another, without separators
  std::vector<std::size_t> time_ends_;   // where each label ends in times_
};

// Throws the bad-input Error "source:line: message" naming the offending
// field: no header, a wrong number of columns, a speed that is not a number
// or is negative, no rows, too many rows.
WindSeries read_wind_series(std::istream& in, const std::string& source, int farms);
WindSeries read_wind_series(const std::string& path, int farms);

}  // namespace windflow
