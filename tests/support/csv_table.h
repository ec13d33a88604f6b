// A CSV file the programs wrote, read back for the tests: the rows as maps
// from the header's names, quoted fields (RFC 4180) taken whole.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace windflow::testing {

using CsvRow = std::map<std::string, std::string>;

std::vector<CsvRow> csv_rows(const std::string& text);

// The rows by the value of one column.
std::map<std::string, CsvRow> csv_rows_by(const std::string& text, const std::string& column);

}  // namespace windflow::testing
