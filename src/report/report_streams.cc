#include "report/report_streams.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace windflow {
namespace {

constexpr int kDecimals = 6;

}  // namespace

void ReportLine::put(const char* item, std::size_t size) {
  const std::size_t width = width_ > 0 ? static_cast<std::size_t>(width_) : 0;
  width_ = 0;
  if (size < width) text_.append(width - size, ' ');
  text_.append(item, size);
}

ReportLine& ReportLine::operator<<(const char* text) {
  put(text, std::strlen(text));
  return *this;
}

ReportLine& ReportLine::operator<<(const std::string& text) {
  put(text.data(), text.size());
  return *this;
}

ReportLine& ReportLine::operator<<(int value) {
  char digits[16];
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
  put(digits, static_cast<std::size_t>(r.ptr - digits));
  return *this;
}

// std::to_chars writes the characters of printf's %.6f without its locale
// machinery; the few values it leaves (infinities, NaN) go to printf itself.
ReportLine& ReportLine::operator<<(double value) {
  // The largest double in fixed notation has 309 digits before the point.
  char digits[400];
  if (std::isfinite(value)) {
    const std::to_chars_result r =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, kDecimals);
    if (r.ec == std::errc()) {
      put(digits, static_cast<std::size_t>(r.ptr - digits));
      return *this;
    }
  }
  const int length = std::snprintf(digits, sizeof digits, "%.*f", kDecimals, value);
  put(digits, length > 0 ? static_cast<std::size_t>(length) : 0);
  return *this;
}

ReportStreams::ReportStreams(TextOutput& console, TextOutput& result) : console_(console), result_(result) {}

ReportLine& ReportStreams::line() {
  line_.clear();
  return line_;
}

void ReportStreams::to_both() {
  write(console_);
  write(result_);
}

void ReportStreams::to_console() { write(console_); }

void ReportStreams::to_result() { write(result_); }

// The console keeps its text in blocks, handed on when full, before the
// program waits for input and at its end; the result file is kept whole and
// renamed into place when complete.
void ReportStreams::write(TextOutput& output) {
  output.write(line_.text().data(), line_.text().size());
  output.write("\n", 1);
}

}  // namespace windflow
