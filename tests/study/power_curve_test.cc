// The turbine's power at any speed: windflow's table read as a curve, and a
// user's curve from its file, with its refusals.
#include "study/power_curve.h"

#include <gtest/gtest.h>

#include "model/error.h"
#include "support/test_support.h"

namespace windflow {
namespace {

using testing::TempDir;

TEST(DefaultPowerCurve, ListedSpeedsLinearBetweenZeroOutsideCutInAndCutOut) {
  const PowerCurve curve = default_power_curve();
  struct Case {
    double speed;
    double kW;
  };
  // The table in kW: 5 m/s 37.5, 7 116.4, 13 570.3, 13.5 (rated) 600, 14 605,
  // 17 635, 19 625, 21 615.
  const Case cases[] = {
      {0.0, 0.0},       {4.999, 0.0},    {5.0, 37.5},      {6.0, (37.5 + 116.4) / 2},
      {13.0, 570.3},    {13.25, 585.15}, {13.5, 600.0},    {13.75, 602.5},
      {17.0, 635.0},    {18.0, 630.0},   {21.0, 615.0},    {23.0, 615.0},
      {25.0, 615.0},    {25.001, 0.0},   {40.0, 0.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(curve.kW(c.speed), c.kW, 1e-9) << c.speed << " m/s";
  // The rated power is the curve's largest value, 635 kW at 17 m/s, not the 600 kW at the rated
  // speed of 13.5 m/s.
  EXPECT_NEAR(curve.rated_kW(), 635.0, 1e-9);
  // 635 kW is 0.00635 p.u. on a base of 100 MW.
  EXPECT_NEAR(curve.per_unit(17.0), 0.00635, 1e-15);
}

TEST(UserPowerCurve, ReadFromItsFile) {
  TempDir dir;
  // A byte order mark, CRLF line ends, an empty line between rows and a space before a number must
  // all be accepted.
  dir.write("curve.csv", "\xEF\xBB\xBFspeed_m_s,power_kW\r\n3,0\r\n\r\n12, 2000\r\n25,2000\r\n");
  const PowerCurve curve = read_power_curve(dir.file("curve.csv"));
  EXPECT_DOUBLE_EQ(curve.kW(2.9), 0.0);
  // 7.5 m/s lies halfway between the rows at 3 and 12 m/s, so half of 2000 kW.
  EXPECT_DOUBLE_EQ(curve.kW(7.5), 1000.0);
  EXPECT_DOUBLE_EQ(curve.kW(20.0), 2000.0);
  EXPECT_DOUBLE_EQ(curve.kW(25.5), 0.0);
  EXPECT_DOUBLE_EQ(curve.rated_kW(), 2000.0);
}

TEST(UserPowerCurve, BadFilesNamedAtTheirLine) {
  struct Case {
    const char* text;
    const char* message;  // after "curve.csv:"
  };
  const Case cases[] = {
      {"", "1: an empty power curve: a header speed_m_s,power_kW and a row per speed expected"},
      {"speed_m_s,power_kW,extra\n3,0\n", "1: the header has 3 fields; a power curve has two, speed_m_s,power_kW"},
      {"3,0\n12,2000\n", "1: the first line is the header speed_m_s,power_kW, got the number \"3\""},
      {"speed,power\n3,0\n4\n", "3: 1 field; a row of the power curve is speed_m_s,power_kW"},
      {"speed,power\n3,0\nfast,2000\n", "3: the speed is not a number: \"fast\""},
      {"speed,power\n3,0\n12,2 MW\n", "3: the power is not a number: \"2 MW\""},
      {"speed,power\n-1,0\n12,2000\n", "2: the speed is negative: \"-1\""},
      {"speed,power\n3,-5\n12,2000\n", "2: the power is negative: \"-5\""},
      {"speed,power\n3,0\n12,2000\n12,1000\n", "4: the speed \"12\" is not above the row before's"},
      {"speed,power\n3,0\n", "3: a power curve needs at least two rows"},
      {"speed,power\n3,0\n\"12,2000\n", "3: a quote left open: \"\\x2212,2000\""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("curve.csv", c.text);
    try {
      read_power_curve(dir.file("curve.csv"));
      // Without this a file read with no exception would pass unnoticed. The failure is not fatal,
      // so the remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kBadInput);
      EXPECT_EQ(std::string(e.what()), dir.file("curve.csv") + ":" + c.message) << c.text;
    }
  }
}

}  // namespace
}  // namespace windflow
