/*
 * Turns a RAW file's text into lines and settles what can be told of a line before its section is
 * parsed. The functions work on plain strings and keep no state between calls. reads_as_record
 * splits its line with raw_fields, so a title is judged by the same quote, comma and slash rules
 * as a record.
 */
#include "import/raw_lines.h"

#include <cctype>
#include <cmath>

#include "import/power_case.h"
#include "import/raw_records.h"
#include "input/token_reader.h"
#include "model/error.h"

namespace windflow {

bool is_annotation(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first != std::string::npos && (line.compare(first, 2, "@!") == 0 || line.compare(first, 2, "//") == 0);
}

std::vector<std::string> split_lines(const std::string& text, const std::string& path) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    if (lines.size() >= kLargestCaseLines)
      case_error(path, static_cast<long long>(lines.size()),
                 "more lines than any case file holds (over " + std::to_string(kLargestCaseLines) + ")");
    // A final LF adds no empty line: "a\nb\n" gives two lines, and an empty text gives none.
    if (end == std::string::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

int revision_in_comment(const std::string& line) {
  const std::size_t slash = line.find('/');
  if (slash == std::string::npos) return 0;
  const std::string comment = upper_id(line.substr(slash + 1));
  for (std::size_t at = comment.find("PSS"); at != std::string::npos; at = comment.find("PSS", at + 1)) {
    // The E- must begin within 12 characters of PSS, so one further along in the comment is not
    // taken. "PSS(R)E-35.3" gives 35, as the digits stop at the point.
    const std::size_t dash = comment.find("E-", at);
    if (dash == std::string::npos || dash > at + 12) continue;
    std::size_t k = dash + 2;
    int rev = 0;
    constexpr int kLargestRevision = 999;  // a longer run of digits names no revision
    while (k < comment.size() && std::isdigit(static_cast<unsigned char>(comment[k])) && rev <= kLargestRevision)
      rev = rev * 10 + (comment[k++] - '0');
    if (rev > 0) return rev;
  }
  return 0;
}

// A title line that is a bus record, a system-wide setting or a section's
// end: its file has no titles, and taking them as such would drop records.
bool reads_as_record(const std::string& line) {
  std::vector<RawField> fields;
  try {
    fields = raw_fields(line, "", 0);
  } catch (const Error&) {
    // A quote left open, as in '94 PEAK, makes the line no record, so it stays a title.
    return false;
  }
  if (fields.size() == 1 && (fields[0].text == "0" || fields[0].text == "Q") && !fields[0].quoted) return true;
  const std::size_t comma = line.find(',');
  // Without a comma the keyword is empty, so a title that merely starts with "General" does not
  // match.
  const std::string keyword = upper_id(line.substr(0, comma == std::string::npos ? 0 : comma));
  for (const char* setting : {"GENERAL", "GAUSS", "NEWTON", "ADJUST", "TYSL", "SOLVER", "RATING"})
    if (keyword.find_first_not_of(" \t") != std::string::npos &&
        keyword.substr(keyword.find_first_not_of(" \t")) == setting)
      return true;
  // 101,'NORTH',138.0,1 passes as a bus record; 2024 SUMMER PEAK CASE does not, its second field
  // being unquoted.
  double number = 0.0;
  return fields.size() >= 4 && !fields[0].quoted && parse_decimal(fields[0].text, number) && number >= 1 &&
         number == std::floor(number) && fields[1].quoted;
}

}  // namespace windflow
