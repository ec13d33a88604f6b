/*
 * Splits CSV text into records, one per call of next, taking bytes straight from the stream's
 * buffer. next passes over blank lines and cuts the line into fields; while a quote is open,
 * read_line appends the following line to the same text, so a record can span several lines. line_
 * stays at the record's first line while next_line_ counts on, so an error deep in a quoted field
 * is reported where its record starts.
 */
#include "study/csv_lines.h"

#include "import/power_case.h"
#include "input/token_reader.h"
#include "model/error.h"

namespace windflow {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Keeps a reference to the stream's buffer, so the stream must have one and its buffer must
// outlive this object.
CsvLines::CsvLines(std::istream& in, std::string source) : in_(*in.rdbuf()), source_(std::move(source)) {}

void CsvLines::fail(const std::string& message) const {
  throw Error(ErrorKind::kBadInput, source_ + ":" + std::to_string(line_) + ": " + message);
}

bool CsvLines::read_line(std::string& text) {
  constexpr int kEnd = std::char_traits<char>::eof();
  const std::size_t start = text.size();
  int c = in_.sbumpc();
  if (c == kEnd) return false;
  for (; c != kEnd && c != '\n' && c != '\r'; c = in_.sbumpc()) {
    // Tested before the byte is added: a line of exactly kMaxCsvLineBytes passes, one byte more
    // throws.
    if (text.size() - start == kMaxCsvLineBytes)
      fail("a line longer than " + std::to_string(kMaxCsvLineBytes) + " bytes, starting " + shown(text.substr(start)));
    text.push_back(static_cast<char>(c));
  }
  if (c == '\r' && in_.sgetc() == '\n') in_.sbumpc();
  if (next_line_ == 1) {
    // What Windows' Notepad saves as "Unicode" reads as bytes beside NULs.
    if (starts_as_utf16(text.substr(0, 2))) refuse_utf16(source_, text, Language::kEnglish);
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  }
  ++next_line_;
  return true;
}

bool CsvLines::next(std::vector<std::string>& fields) {
  fields.clear();
  for (;;) {
    text_.clear();
    line_ = next_line_;
    if (!read_line(text_)) return false;
    if (text_.find_first_not_of(" \t") != std::string::npos) break;
  }
  std::size_t k = 0;
  for (;;) {
    while (k < text_.size() && is_blank(text_[k])) ++k;
    std::string field;
    if (k < text_.size() && text_[k] == '"') {
      const std::size_t opened = k++;
      for (;; ++k) {
        // A quoted field goes on across a line end, which it holds as LF.
        if (k == text_.size()) {
          text_.push_back('\n');
          if (!read_line(text_)) fail("a quote left open: " + shown(text_.substr(opened, text_.size() - 1 - opened)));
          // read_line limits each line by itself, so the joined lines of a quoted field need a
          // limit of their own.
          if (text_.size() - opened > kMaxCsvLineBytes)
            fail("a quoted field longer than " + std::to_string(kMaxCsvLineBytes) + " bytes, starting " +
                 shown(text_.substr(opened)));
        }
        if (text_[k] != '"') {
          field.push_back(text_[k]);
        } else if (k + 1 < text_.size() && text_[k + 1] == '"') {
          field.push_back('"');
          ++k;
        } else {
          break;
        }
      }
      ++k;
      while (k < text_.size() && is_blank(text_[k])) ++k;
      if (k < text_.size() && text_[k] != ',')
        fail("text after a closing quote: " + shown(text_.substr(opened, k + 1 - opened)));
    } else {
      const std::size_t begin = k;
      while (k < text_.size() && text_[k] != ',') ++k;
      std::size_t end = k;
      while (end > begin && is_blank(text_[end - 1])) --end;
      field = text_.substr(begin, end - begin);
    }
    fields.push_back(std::move(field));
    // A comma at the very end takes one more round, which adds an empty field: "a,b," gives three.
    if (k == text_.size()) return true;
    ++k;  // the comma
  }
}

}  // namespace windflow
