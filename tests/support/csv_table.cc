/*
 * Reads CSV text through the program's own CsvLines and keys each row's fields by the header's
 * names; empty text gives no rows.
 */
#include "support/csv_table.h"

#include <sstream>
#include <stdexcept>

#include "study/csv_lines.h"

namespace windflow::testing {

std::vector<CsvRow> csv_rows(const std::string& text) {
  std::istringstream in(text);
  CsvLines lines(in, "csv");
  std::vector<std::string> header, fields;
  std::vector<CsvRow> rows;
  if (!lines.next(header)) return rows;
  while (lines.next(fields)) {
    // Checked first because the loop below indexes fields by the header's size.
    if (fields.size() != header.size())
      throw std::runtime_error("line " + std::to_string(lines.line()) + " has " + std::to_string(fields.size()) +
                               " fields, the header " + std::to_string(header.size()));
    CsvRow row;
    for (std::size_t c = 0; c < header.size(); ++c) row[header[c]] = fields[c];
    rows.push_back(row);
  }
  return rows;
}

std::map<std::string, CsvRow> csv_rows_by(const std::string& text, const std::string& column) {
  std::map<std::string, CsvRow> by;
  // Where rows share a value the last one stays; an unknown column throws from at().
  for (const CsvRow& row : csv_rows(text)) by[row.at(column)] = row;
  return by;
}

}  // namespace windflow::testing
