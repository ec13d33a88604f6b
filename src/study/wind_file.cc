/*
 * Turns the CSV text into flat arrays: speeds row after row, and time labels run together in one
 * string with their end offsets. The overload taking a path opens the file and passes its stream
 * to the other, which settles the column count from the header and then holds every row to it. The
 * series is returned only once the whole input has passed.
 */
#include "study/wind_file.h"

#include <fstream>

#include "import/power_case.h"
#include "input/token_reader.h"
#include "platform/input_file.h"
#include "study/csv_lines.h"

namespace windflow {

// Labels "a" and "bc" leave the ends 1 and 3, so step 1 is the 2 characters from offset 1. The
// step must be below steps(); it is not checked here.
std::string WindSeries::time(std::size_t step) const {
  const std::size_t begin = step == 0 ? 0 : time_ends_[step - 1];
  return times_.substr(begin, time_ends_[step] - begin);
}

WindSeries read_wind_series(std::istream& in, const std::string& source, int farms) {
  CsvLines lines(in, source);
  std::vector<std::string> header;
  const std::string expected = farms == 1 ? "2 (the time and the wind speed)"
                                          : std::to_string(farms + 1) +
                                                " (the time and a wind speed for every farm, in the order of "
                                                "--farm) or 2 (one speed for all)";
  if (!lines.next(header))
    lines.fail("no header: the first line names the columns, " + expected);
  if (header.size() != 2 && header.size() != static_cast<std::size_t>(farms) + 1)
    lines.fail("the header has " + std::to_string(header.size()) + (header.size() == 1 ? " column" : " columns") +
               "; a series for " +
               std::to_string(farms) + (farms == 1 ? " farm" : " farms") + " has " + expected);
  // A number here means the header is missing, and the first step would be lost as names. Column 1
  // is exempt, since a time label may be any text.
  for (std::size_t c = 1; c < header.size(); ++c) {
    double ignored = 0.0;
    if (parse_decimal(header[c], ignored))
      lines.fail("the first line is the header (a time, then the names of the wind speeds), got the number " +
                 shown(header[c]) + " in column " + std::to_string(c + 1));
  }
  WindSeries series;
  series.columns_ = static_cast<int>(header.size()) - 1;
  std::vector<std::string> fields;
  while (lines.next(fields)) {
    if (fields.size() != header.size())
      lines.fail(std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") + ", the header has " +
                 std::to_string(header.size()));
    // Tested before the row is stored, so exactly kMaxWindSteps rows still pass.
    if (series.steps() == kMaxWindSteps)
      lines.fail("more than " + std::to_string(kMaxWindSteps) + " steps; split the series");
    for (std::size_t c = 1; c < fields.size(); ++c) {
      double v = 0.0;
      const std::string column = "the wind speed in column " + std::to_string(c + 1) + " (" + shown(header[c]) + ")";
      if (!parse_decimal(fields[c], v)) lines.fail(column + " is not a number: " + shown(fields[c]));
      if (v < 0.0) lines.fail(column + " is negative: " + shown(fields[c]));
      // Negative zero passes the test above and is stored as plain 0.
      series.speeds_.push_back(v == 0.0 ? 0.0 : v);
    }
    series.times_ += fields[0];
    series.time_ends_.push_back(series.times_.size());
  }
  if (series.steps() == 0) lines.fail("no steps: the header is followed by no row");
  return series;
}

WindSeries read_wind_series(const std::string& path, int farms) {
  InputFile file(path);
  require_open(file, path, Language::kEnglish);
  return read_wind_series(file.stream(), path, farms);
}

}  // namespace windflow
