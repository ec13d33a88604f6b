// Numbers as the files and the console write them: each form against its
// text by hand, and no zero with a sign in any of them.
#include "platform/number_text.h"
#include "platform/decimal_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace windflow {
namespace {

// `count` times: a double of random bits (where finite), one of random
// mantissa and exponent, and one of `more`.
template <typename More>
void add_every_exponent(std::vector<double>& values, std::mt19937_64& bits, int count, More more) {
  for (int k = 0; k < count; ++k) {
    double value = 0.0;
    const std::uint64_t pattern = bits();
    std::memcpy(&value, &pattern, sizeof value);
    if (std::isfinite(value)) values.push_back(value);
    values.push_back(std::ldexp(static_cast<double>(bits() >> 11), static_cast<int>(bits() % 120) - 100));
    values.push_back(more());
  }
}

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

// Where the C++ library has no std::to_chars for doubles (the browser
// build's), the shortest text comes from printf: the same text as
// std::to_chars gives, at the edges of its forms and on doubles of every
// exponent.
TEST(NumberText, TheShortestTextFromPrintfIsToCharsOwn) {
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 100.0, 1e15, 1e16, 1e17, 1e21, 1e22, 123456789012345680.0,
                                0.001, 0.0001, 1e-5, 1.5e-7, 5e-324, 2.2250738585072014e-308,
                                1.7976931348623157e308, 0.1 + 0.2, 1.0 / 3.0, 9.5, 1234.5, 12345678.9};
  std::mt19937_64 bits(20270105);
  add_every_exponent(values, bits, 20000, [&] { return static_cast<double>(bits() % 100000) / 1000.0; });
  for (const double value : values) ASSERT_EQ(shortest_from_printf(value), shortest(value)) << value;
  EXPECT_EQ(shortest_from_printf(HUGE_VAL), "inf");
}

// The figures are printf's own digits, %.*g and %.*f, whatever converts
// them: doubles of every exponent, the halves that round to even or away,
// and every precision the programs use and more.
TEST(NumberText, TheDigitsArePrintfsOwn) {
  std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.0625, 1e15, 1e16, 1e17, 9.9999999999995e-5,
                                999999999999.5, 9999999999995.0, 5e-324, 2.2250738585072014e-308,
                                1.7976931348623157e308, 0.1 + 0.2, 1.0 / 3.0, 123456.5, 1e-4, 1e-5};
  std::mt19937_64 bits(20270107);
  // Ties at the printed digit: an integer of a few digits over a power of two.
  add_every_exponent(values, bits, 30000, [&] {
    return static_cast<double>(static_cast<std::int64_t>(bits() % 2000001) - 1000000) /
           std::ldexp(1.0, static_cast<int>(bits() % 12));
  });
  auto by_printf = [](const char* format, int precision, double value) {
    char text[512];
    std::snprintf(text, sizeof text, format, precision, value);
    std::string s = text;
    // The files' one rule: no zero with a sign.
    const std::size_t e = s.find_first_of("eE");
    if (s[0] == '-' && s.find_first_of("123456789") >= e) s.erase(0, 1);
    return s;
  };
  for (const double value : values) {
    for (const int digits : {1, 3, 6, 12, 15, 17}) {
      ASSERT_EQ(significant(value, digits), by_printf("%.*g", digits, value)) << value;
    }
    if (!(std::fabs(value) < 1e30)) continue;
    for (const int decimals : {0, 1, 3, 4, 6, 12}) {
      ASSERT_EQ(fixed(value, decimals), by_printf("%.*f", decimals, value)) << value;
    }
  }
  EXPECT_EQ(significant(0.5, 0), "0.5");
  EXPECT_EQ(fixed(-HUGE_VAL, 3), "-inf");
}

// Where the C++ library cannot read doubles with std::from_chars (the
// browser build's), strtod reads them: the same end and the same value as
// std::from_chars on numbers, on texts that go on after one and on texts
// that hold none.
TEST(DecimalText, ReadByStrtodAsFromCharsReads) {
  std::vector<std::string> texts = {"0", "-0", "1", "-1.5", ".5", "-.5", "5.", "1e5", "1E-5", "1e+5", "2.5e",
                                    "2.5e+", "7e-x", "1.2.3", "12abc", "3,4", "1e400", "-1e400", "1e-400",
                                    "4.9e-324", "2.2250738585072014e-308", "0.1000000000000000055511151231257827",
                                    "123456789012345678901234567890", "-", ".", "-.", "e5", "", " 1", "+1", "x"};
  std::mt19937_64 bits(20270106);
  for (int k = 0; k < 5000; ++k) {
    double value = 0.0;
    const std::uint64_t pattern = bits();
    std::memcpy(&value, &pattern, sizeof value);
    if (std::isfinite(value)) texts.push_back(shortest(value) + (k % 3 == 0 ? ";" : ""));
    texts.push_back(significant(static_cast<double>(bits() % 1000000) / 997.0, 1 + static_cast<int>(k % 17)));
  }
  for (const std::string& text : texts) {
    const char* first = text.data();
    const char* last = first + text.size();
    double by_library = -7.0, by_strtod = -7.0;
    const std::from_chars_result read = std::from_chars(first, last, by_library);
    const char* end = read_double_by_strtod(first, last, by_strtod);
    const bool denormal = read.ec == std::errc::result_out_of_range && end != nullptr;  // strtod reads a subnormal
    if (denormal) continue;
    ASSERT_EQ(end, read.ec == std::errc() ? read.ptr : nullptr) << "'" << text << "'";
    ASSERT_EQ(by_strtod, by_library) << "'" << text << "'";
  }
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
