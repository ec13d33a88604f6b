// The least a reader of a case does with its text: std::from_chars on every
// number in it, nothing kept.  The floors of the case reader
// (reader_bench.cc) and of windflow-flow's whole run (flow_floor.cc).
#pragma once

#include <charconv>

namespace windflow_floor {

// Every number of the text converted, their sum returned so that none is
// skipped: a number starts at a digit, a sign or a point after a separator;
// a % runs to the line's end.
inline double sum_of_numbers(const char* p, const char* const end, long long& numbers) {
  double sum = 0.0;
  numbers = 0;
  while (p < end) {
    const char c = *p;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ';' || c == '[' || c == ']') {
      ++p;
      continue;
    }
    if (c == '%') {
      while (p < end && *p != '\n') ++p;
      continue;
    }
    double value = 0.0;
    const std::from_chars_result read = std::from_chars(p + (c == '+'), end, value);
    if (read.ec == std::errc() && read.ptr > p) {
      sum += value;
      ++numbers;
      p = read.ptr;
    } else {
      while (p < end && *p != ' ' && *p != '\t' && *p != '\n' && *p != ';') ++p;
    }
  }
  return sum;
}

}  // namespace windflow_floor
