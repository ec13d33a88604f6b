#include "report/report_streams.h"

#include <charconv>
#include <cmath>
#include <ios>

namespace windflow {

void set_report_format(std::ostream& stream) {
  stream.precision(6);
  stream.setf(std::ios::right, std::ios::adjustfield);
  stream.setf(std::ios::fixed, std::ios::floatfield);
}

ReportStreams::ReportStreams(std::ostream& console, std::ostream& result)
    : console_(console), result_(result), buffer_(text_), format_(&buffer_) {
  // One facet for the program's lifetime; the locale holds it without owning it.
  static FixedNumPut facet(1);
  format_.imbue(std::locale(std::locale::classic(), &facet));
  text_.reserve(256);
  set_report_format(format_);
}

ReportStreams::FixedNumPut::iter_type ReportStreams::FixedNumPut::do_put(iter_type out, std::ios_base& str,
                                                                          char_type fill, double value) const {
  const std::ios_base::fmtflags flags = str.flags();
  const std::ios_base::fmtflags adjust = flags & std::ios_base::adjustfield;
  if ((flags & std::ios_base::floatfield) != std::ios_base::fixed || !std::isfinite(value) ||
      (flags & (std::ios_base::showpos | std::ios_base::showpoint | std::ios_base::uppercase)) ||
      adjust == std::ios_base::internal)
    return std::num_put<char>::do_put(out, str, fill, value);
  // The largest double in fixed notation has 309 digits before the point.
  char digits[400];
  const int precision = static_cast<int>(str.precision());
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
  if (r.ec != std::errc()) return std::num_put<char>::do_put(out, str, fill, value);
  const std::streamsize length = r.ptr - digits;
  const std::streamsize width = str.width();
  str.width(0);
  const bool left = adjust == std::ios_base::left;
  for (std::streamsize k = length; !left && k < width; ++k) *out++ = fill;
  for (const char* p = digits; p != r.ptr; ++p) *out++ = *p;
  for (std::streamsize k = length; left && k < width; ++k) *out++ = fill;
  return out;
}

std::ostream& ReportStreams::line() {
  text_.clear();
  return format_;
}

void ReportStreams::to_both() {
  write(console_, text_);
  write(result_, text_);
}

void ReportStreams::to_console() { write(console_, text_); }

void ReportStreams::to_result() { write(result_, text_); }

// No flush: the console is the C library's standard output, which sends each
// line at once to a terminal and whole blocks to a pipe or a file, and is
// flushed before the program waits for input and at its end; the result file
// is written in blocks and renamed into place when complete.
void ReportStreams::write(std::ostream& stream, const std::string& text) {
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
  stream.put('\n');
}

ReportStreams::LineBuffer::int_type ReportStreams::LineBuffer::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) text_.push_back(traits_type::to_char_type(c));
  return traits_type::not_eof(c);
}

std::streamsize ReportStreams::LineBuffer::xsputn(const char* s, std::streamsize count) {
  text_.append(s, static_cast<std::size_t>(count));
  return count;
}

}  // namespace windflow
