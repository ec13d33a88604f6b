/*
 * Reads a CSV stream byte by byte and splits each line into fields. next() passes over blank lines
 * with read_line(), then scans the text once from left to right; errors of format leave through
 * fail(), which puts the source and line number in front.
 */
#include "study/csv_lines.h"

#include "import/power_case.h"
#include "model/error.h"

namespace windflow {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Keeps a reference to the stream's buffer, so the stream must outlive this object; its own eof
// and fail flags are not set by the reading.
CsvLines::CsvLines(std::istream& in, std::string source) : in_(*in.rdbuf()), source_(std::move(source)) {}

void CsvLines::fail(const std::string& message) const {
  throw Error(ErrorKind::kBadInput, source_ + ":" + std::to_string(line_) + ": " + message);
}

bool CsvLines::read_line(std::string& text) {
  text.clear();
  line_ = next_line_;
  int c = in_.sbumpc();
  if (c == std::char_traits<char>::eof()) return false;
  for (; c != std::char_traits<char>::eof() && c != '\n'; c = in_.sbumpc()) {
    if (text.size() == kMaxCsvLineBytes)
      fail("a line longer than " + std::to_string(kMaxCsvLineBytes) + " bytes, starting " + shown(text));
    text.push_back(static_cast<char>(c));
  }
  ++next_line_;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (line_ == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return true;
}

bool CsvLines::next(std::vector<std::string>& fields) {
  fields.clear();
  for (;;) {
    if (!read_line(text_)) return false;
    if (text_.find_first_not_of(" \t") != std::string::npos) break;
  }
  const std::size_t n = text_.size();
  std::size_t k = 0;
  for (;;) {
    while (k < n && is_blank(text_[k])) ++k;
    std::string field;
    if (k < n && text_[k] == '"') {
      const std::size_t opened = k++;
      for (;; ++k) {
        if (k == n) fail("a quote left open: " + shown(text_.substr(opened)));
        if (text_[k] != '"') {
          field.push_back(text_[k]);
        } else if (k + 1 < n && text_[k + 1] == '"') {
          field.push_back('"');
          ++k;
        } else {
          break;
        }
      }
      ++k;
      while (k < n && is_blank(text_[k])) ++k;
      if (k < n && text_[k] != ',')
        fail("text after a closing quote: " + shown(text_.substr(opened, k + 1 - opened)));
    } else {
      const std::size_t begin = k;
      while (k < n && text_[k] != ',') ++k;
      std::size_t end = k;
      while (end > begin && is_blank(text_[end - 1])) --end;
      field = text_.substr(begin, end - begin);
    }
    fields.push_back(std::move(field));
    // A line ends only after a field, so a trailing comma goes round once more and adds an empty
    // one: "a," gives two fields.
    if (k == n) return true;
    ++k;  // the comma
  }
}

}  // namespace windflow
