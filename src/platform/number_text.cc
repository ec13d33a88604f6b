#include "platform/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace windflow {
namespace {

// The sign dropped where no digit before the exponent is other than 0.
std::string unsigned_zero(std::string text, double value) {
  if (!std::isfinite(value) || text.empty() || text[0] != '-') return text;
  const std::size_t mantissa = text.find_first_of("eE");
  if (text.find_first_of("123456789") < mantissa) return text;
  return text.substr(1);
}

std::string printed(const char* format, int precision, double value) {
  char small[64];
  const int length = std::snprintf(small, sizeof small, format, precision, value);
  if (length < static_cast<int>(sizeof small)) return small;
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, precision, value);
  text.pop_back();
  return text;
}

}  // namespace

std::string significant(double value, int digits) { return unsigned_zero(printed("%.*g", digits, value), value); }

std::string fixed(double value, int decimals) { return unsigned_zero(printed("%.*f", decimals, value), value); }

std::string shortest(double value) {
  char text[64];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  return unsigned_zero(std::string(text, r.ptr), value);
}

}  // namespace windflow
