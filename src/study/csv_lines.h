// The lines of a CSV file that a user writes (a wind series, a power curve),
// split into fields, with the number of every line for error messages.
// Fields are separated by commas; a field in double quotes may hold commas,
// doubled quotes and line ends (RFC 4180).  Blanks around a field are not
// part of it; blank lines are skipped; a UTF-8 byte order mark at the start
// is dropped.  A line ends at LF, CR LF or CR alone (an old Mac editor's), as
// in the other input files; a file saved as UTF-16 is refused at line 1.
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

  std::int64_t line() const { return line_; }  // where the last record returned starts
  const std::string& source() const { return source_; }

  // Throws the bad-input Error "source:line: message" at the last line.
  [[noreturn]] void fail(const std::string& message) const;

 private:
  bool read_line(std::string& text);  // the next line, its end dropped; false at the end

  std::streambuf& in_;
  std::string source_;
  std::string text_;
  std::int64_t line_ = 0;
  std::int64_t next_line_ = 1;
};

}  // namespace windflow
