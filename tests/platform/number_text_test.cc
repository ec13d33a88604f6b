// Numbers as the files and the console write them: each form against its
// text by hand, and no zero with a sign in any of them.
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace windflow {
namespace {

TEST(NumberText, EachFormAndTheSignOfZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(significant(211.349293843127), "211.349293843");
  EXPECT_EQ(significant(-0.0078452423456789), "-0.00784524234568");
  EXPECT_EQ(significant(1e-300), "1e-300");
  EXPECT_EQ(significant(-1e-300), "-1e-300");
  EXPECT_EQ(significant(5.369e201), "5.369e+201");
  EXPECT_EQ(significant(-0.0), "0");
  EXPECT_EQ(significant(0.95, 6), "0.95");
  EXPECT_EQ(significant(123.456789, 4), "123.5");
  EXPECT_EQ(significant(-0.0, 6), "0");
  EXPECT_EQ(significant(nan), "nan");
  EXPECT_EQ(significant(-HUGE_VAL), "-inf");

  EXPECT_EQ(fixed(19.05, 3), "19.050");
  EXPECT_EQ(fixed(-9.96633, 3), "-9.966");
  EXPECT_EQ(fixed(-0.0, 3), "0.000");
  EXPECT_EQ(fixed(-0.0004, 3), "0.000");  // reads as zero: no sign
  EXPECT_EQ(fixed(-0.0004, 4), "-0.0004");
  EXPECT_EQ(fixed(-4e-7, 0), "0");
  EXPECT_EQ(fixed(2.5e6, 1), "2500000.0");

  EXPECT_EQ(shortest(0.1), "0.1");
  EXPECT_EQ(shortest(-0.0), "0");
  EXPECT_EQ(shortest(1.0 / 3.0), "0.3333333333333333");
  EXPECT_EQ(shortest(-2.5e-12), "-2.5e-12");
}

// The whole figure however long: a year of steps of 1e200 hours.
TEST(NumberText, AFixedFigureKeepsEveryDigit) {
  const std::string text = fixed(5.369e201, 3);
  EXPECT_EQ(text.size(), 202u + 4u);
  EXPECT_EQ(text.substr(0, 5), "53690");
  EXPECT_EQ(text.substr(text.size() - 4), ".000");
  EXPECT_EQ(fixed(-1.7976931348623157e308, 2).size(), 1u + 309u + 3u);
}

}  // namespace
}  // namespace windflow
