// The lines of a CSV file that a user writes (a wind series, a power curve),
// split into fields, with the number of every line for error messages.
// Fields are separated by commas; a field in double quotes may hold commas
// and doubled quotes (RFC 4180), not line ends.  Blanks around a field are
// not part of it; blank lines are skipped; a UTF-8 byte order mark at the
// start and CR before LF are dropped.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace windflow {

// No line of a real series comes near this; a longer one (a binary file)
// stops the reading at once.
constexpr std::size_t kMaxCsvLineBytes = std::size_t{1} << 20;

class CsvLines {
 public:
  // `source` names the input in messages.
  CsvLines(std::istream& in, std::string source);

  // The fields of the next line that is not blank; false at the end of the
  // input.  Throws the bad-input Error for a line too long or a quote left open.
  bool next(std::vector<std::string>& fields);

  std::int64_t line() const { return line_; }  // of the last line returned
  const std::string& source() const { return source_; }

  // Throws the bad-input Error "source:line: message" at the last line.
  [[noreturn]] void fail(const std::string& message) const;

 private:
  bool read_line(std::string& text);

  std::streambuf& in_;
  std::string source_;
  std::string text_;
  std::int64_t line_ = 0;
  std::int64_t next_line_ = 1;
};

}  // namespace windflow
