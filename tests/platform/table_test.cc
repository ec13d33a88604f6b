// A table written as a CSV file: every kind of cell as printf and the
// spreadsheet's quoting write it, over more rows than one block of the
// writer holds.
#include "platform/table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace windflow {
namespace {

std::string printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

TEST(Table, ACsvFileHoldsEveryCellAsPrintfWritesIt) {
  Table table{{"n", "x", "fixed", "name", "none"}, {}};
  std::string expected = "n,x,fixed,name,none\n";
  for (int k = 0; k < 6000; ++k) {
    const double x = (k - 3000) / 7.0 * 1e-3;
    const std::string name = k % 3 == 0 ? "a,\"b\"" : "bus";
    table.rows.push_back({Cell::integer(-7LL * k), Cell::number(x), Cell::fixed(x * 1e3, 3), Cell::text(name), Cell()});
    const std::string fixed_text = printed("%.3f", x * 1e3);
    expected += std::to_string(-7LL * k) + "," + (x == 0.0 ? "0" : printed("%.12g", x)) + "," +
                (fixed_text == "-0.000" ? "0.000" : fixed_text) + "," + (k % 3 == 0 ? "\"a,\"\"b\"\"\"" : "bus") + ",\n";
  }
  std::ostringstream out;
  write_csv(out, table);
  ASSERT_GT(expected.size(), 2u << 16);
  EXPECT_EQ(out.str(), expected);
  std::ostringstream one;
  write_csv_row(one, table.rows[3]);
  EXPECT_EQ(one.str(), "-21," + printed("%.12g", -2997 / 7.0 * 1e-3) + "," + printed("%.3f", -2997 / 7.0) + ",\"a,\"\"b\"\"\",\n");
}

}  // namespace
}  // namespace windflow
