/*
 * Checks how report lines are formatted and where they go. Items are gathered with line(), and a
 * closing to_both(), to_console() or to_result() adds the newline and picks the sinks. Numbers are
 * held to printf's output, byte for byte.
 */
#include "report/report_streams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/text_output.h"

namespace windflow {
namespace {

TEST(ReportStreams, FormatsOnceAndWritesTheSameBytesToBoth) {
  StringOutput console;
  StringOutput result;
  ReportStreams out(console, result);
  // A width holds for the next item only, so 1.05 and 7 follow without padding.
  out.line() << width(4) << 3 << width(10) << -0.0072 << width(18) << 0.00012 << 1.05 << 7;
  out.to_both();
  const std::string expected = "   3 -0.007200          0.0001201.0500007\n";
  EXPECT_EQ(console.text, expected);
  EXPECT_EQ(result.text, expected);
}

TEST(ReportStreams, WidthsCountGbkBytesAndLongItemsStayWhole) {
  StringOutput console;
  StringOutput result;
  ReportStreams out(console, result);
  // In GBK the first label is 2 + 2 + 1 = 5 bytes, so width 12 puts 7 blanks before it. The second
  // has 6 bytes, more than its width of 4, and is not cut.
  out.line() << width(12) << "转差s" << width(4) << "节点号" << width(3) << 123456.0;
  out.to_console();
  out.line() << "only here";
  out.to_result();
  EXPECT_EQ(console.text, "       转差s节点号123456.000000\n");
  EXPECT_EQ(result.text, "only here\n");
}

// Every double as printf's %*.6f writes it: the report's bytes do not depend
// on how the stream formats its numbers.
TEST(ReportStreams, NumbersAreWhatPrintfWrites) {
  std::mt19937_64 random(17);
  // Includes signed zeros, values near a rounding boundary, the extremes of double, infinities and
  // NaN; -1e-9 must keep its sign as -0.000000.
  std::vector<double> values = {0.0, -0.0, 5e-7, -5e-7, 2.5e-7, 1.0000005, 0.1234565, 1e22, -1.7976931348623157e308,
                                4.9e-324, 123456.0000005, -1e-9, 0.5, 1.5, 2.5,
                                HUGE_VAL, -HUGE_VAL, std::nan("")};
  std::uniform_real_distribution<double> exponent(-12, 40);
  std::uniform_real_distribution<double> mantissa(-1, 1);
  for (int k = 0; k < 20000; ++k) values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
  StringOutput console, result;
  ReportStreams out(console, result);
  for (double v : values) {
    for (int w : {0, 10, 12, 18}) {
      out.line() << width(w) << v;
      out.to_console();
      // The longest value, the negative extreme, needs 317 characters: a sign, 309 digits, the
      // point and 6 decimals.
      char expected[512];
      std::snprintf(expected, sizeof expected, "%*.6f\n", w, v);
      const std::string got = console.text;
      // Emptied for each value, so the comparison sees one line alone.
      console.text.clear();
      ASSERT_EQ(got, expected) << v;
    }
  }
}

}  // namespace
}  // namespace windflow
