#include "driver/report_streams.h"

#include <ios>

namespace windflow {

void set_report_format(std::ostream& stream) {
  stream.precision(6);
  stream.setf(std::ios::right, std::ios::adjustfield);
  stream.setf(std::ios::fixed, std::ios::floatfield);
}

ReportStreams::ReportStreams(std::ostream& console, std::ostream& result)
    : console_(console), result_(result), buffer_(text_), format_(&buffer_) {
  text_.reserve(256);
  set_report_format(format_);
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
