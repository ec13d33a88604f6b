// The two report streams, the console and result.txt.  Each line is formatted
// once, in the report's number format (fixed, six decimals, right-aligned), and
// then written to the console and to the result stream, each followed by a
// line end.
#pragma once

#include <locale>
#include <ostream>
#include <streambuf>
#include <string>

namespace windflow {

// Sets fixed notation, precision 6 and right adjustment.
void set_report_format(std::ostream& stream);

class ReportStreams {
 public:
  ReportStreams(std::ostream& console, std::ostream& result);
  ReportStreams(const ReportStreams&) = delete;
  ReportStreams& operator=(const ReportStreams&) = delete;

  // Starts a new line and returns the stream that formats it.
  std::ostream& line();

  // Write the line formatted since line(): to the console and then to the
  // result stream, or to one of them where the two differ.
  void to_both();
  void to_console();
  void to_result();

  std::ostream& console() { return console_; }

 private:
  // Appends to a string that keeps its capacity, so that formatting a line
  // allocates nothing once the longest line has been seen.
  class LineBuffer : public std::streambuf {
   public:
    explicit LineBuffer(std::string& text) : text_(text) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize count) override;

   private:
    std::string& text_;
  };

  static void write(std::ostream& stream, const std::string& text);

  // Fixed-notation doubles through std::to_chars, which writes the same
  // characters as printf's %.*f without its locale machinery; anything else
  // goes to the standard facet.
  class FixedNumPut : public std::num_put<char> {
   public:
    using std::num_put<char>::num_put;

   protected:
    iter_type do_put(iter_type out, std::ios_base& str, char_type fill, double value) const override;
  };

  std::ostream& console_;
  std::ostream& result_;
  std::string text_;
  LineBuffer buffer_;
  std::ostream format_;
};

}  // namespace windflow
