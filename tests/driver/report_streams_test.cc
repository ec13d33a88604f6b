/*
 * Checks that text built through line() is formatted once, then sent to both streams or to just
 * one. Sending also ends the line and clears it, so the next line starts empty.
 */
#include "driver/report_streams.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

namespace windflow {
namespace {

TEST(ReportStreams, FormatsOnceAndWritesTheSameBytesToBoth) {
  std::ostringstream console;
  std::ostringstream result;
  ReportStreams out(console, result);
  out.line() << std::setw(4) << 3 << std::setw(10) << -0.0072 << std::setw(18) << 0.00012 << 1.05 << 7;
  out.to_both();
  const std::string expected = "   3 -0.007200          0.0001201.0500007\n";
  EXPECT_EQ(console.str(), expected);
  EXPECT_EQ(result.str(), expected);
}

TEST(ReportStreams, WidthsCountGbkBytesAndLongItemsStayWhole) {
  std::ostringstream console;
  std::ostringstream result;
  ReportStreams out(console, result);
  // "转差s" is 5 bytes in GBK, so width 12 leaves 7 blanks; "节点号" is 6 and overruns width 4 uncut.
  out.line() << std::setw(12) << "转差s" << std::setw(4) << "节点号" << std::setw(3) << 123456.0;
  out.to_console();
  out.line() << "only here";
  out.to_result();
  EXPECT_EQ(console.str(), "       转差s节点号123456.000000\n");
  EXPECT_EQ(result.str(), "only here\n");
}

}  // namespace
}  // namespace windflow
