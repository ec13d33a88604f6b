// The two report streams, the console and result.txt.  Each line is formatted
// once, in the report's number format (fixed, six decimals, right-aligned in
// the width given before an item), and then written to the console and to
// result.txt, each followed by a line end.  No std::ostream: the report is
// formatted into a string and handed to the platform's outputs.
#pragma once

#include <string>

#include "platform/text_output.h"

namespace windflow {

// The width of the next item of a line, as std::setw gives it to a stream:
// the item right-aligned in that many bytes (a GBK character is two), an item
// longer than it kept whole.
struct Width {
  int bytes;
};
inline Width width(int bytes) { return {bytes}; }

class ReportLine {
 public:
  ReportLine& operator<<(Width w) {
    width_ = w.bytes;
    return *this;
  }
  ReportLine& operator<<(const char* text);
  ReportLine& operator<<(const std::string& text);
  ReportLine& operator<<(int value);
  // Fixed notation with six decimals: the digits of printf's %.6f.
  ReportLine& operator<<(double value);

  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  void put(const char* item, std::size_t size);

  std::string text_;
  int width_ = 0;
};

class ReportStreams {
 public:
  ReportStreams(TextOutput& console, TextOutput& result);
  ReportStreams(const ReportStreams&) = delete;
  ReportStreams& operator=(const ReportStreams&) = delete;

  // Starts a new line and returns it, to be formatted.
  ReportLine& line();

  // Write the line formatted since line(): to the console and then to the
  // result stream, or to one of them where the two differ.
  void to_both();
  void to_console();
  void to_result();

 private:
  void write(TextOutput& output);

  TextOutput& console_;
  TextOutput& result_;
  ReportLine line_;
};

}  // namespace windflow
