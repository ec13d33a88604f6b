#include "platform/decimal_text.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace windflow {

#if defined(__cpp_lib_to_chars)

bool from_chars_double(const char* first, const char* last, double& value) {
  const std::from_chars_result read = std::from_chars(first, last, value);
  return read.ec == std::errc() && read.ptr == last;
}

std::string shortest_text(double value) {
  char text[64];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  return std::string(text, r.ptr);
}

#else

bool from_chars_double(const char*, const char*, double&) { return false; }

// printf's exponent form with ever more digits until one reads back (at most
// 17 are needed), then the fixed form of the same digits where it is no
// longer.
std::string shortest_text(double value) {
  char text[64];
  int digits = 1;
  for (; digits < 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
  const std::string exponent_form = text;
  if (exponent_form.find_first_of("0123456789") == std::string::npos) return exponent_form;  // inf, nan
  const std::size_t e = exponent_form.find('e');
  const bool negative = exponent_form[0] == '-';
  std::string mantissa;
  for (std::size_t k = negative ? 1 : 0; k < e; ++k)
    if (exponent_form[k] != '.') mantissa += exponent_form[k];
  const int power = std::atoi(exponent_form.c_str() + e + 1);
  std::string fixed_form;
  if (power >= digits - 1)
    fixed_form = mantissa + std::string(static_cast<std::size_t>(power - (digits - 1)), '0');
  else if (power >= 0)
    fixed_form = mantissa.substr(0, static_cast<std::size_t>(power) + 1) + "." +
                 mantissa.substr(static_cast<std::size_t>(power) + 1);
  else
    fixed_form = "0." + std::string(static_cast<std::size_t>(-power - 1), '0') + mantissa;
  if (negative) fixed_form = "-" + fixed_form;
  return fixed_form.size() <= exponent_form.size() ? fixed_form : exponent_form;
}

#endif

}  // namespace windflow
