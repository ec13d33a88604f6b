#include "platform/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace windflow {
namespace {

// The sign dropped where no digit before the exponent is other than 0.
std::size_t unsigned_zero_start(const char* text, std::size_t length, double value) {
  if (!std::isfinite(value) || length == 0 || text[0] != '-') return 0;
  for (std::size_t k = 1; k < length && text[k] != 'e' && text[k] != 'E'; ++k)
    if (text[k] >= '1' && text[k] <= '9') return 0;
  return 1;
}

std::string unsigned_zero(std::string text, double value) {
  return text.substr(unsigned_zero_start(text.data(), text.size(), value));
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

// printf's %.*g (general) or %.*f (fixed), its very digits, appended to out:
// the C++ library converts exactly, as printf does, without printf's
// arbitrary-precision arithmetic; printf itself where the library cannot or
// the text is long.
void append_formatted(std::string& out, double value, int precision, bool general) {
#if defined(__cpp_lib_to_chars)
  if (std::isfinite(value)) {
    char text[64];
    const std::to_chars_result r = std::to_chars(
        text, text + sizeof text, value, general ? std::chars_format::general : std::chars_format::fixed, precision);
    if (r.ec == std::errc()) {
      const std::size_t length = static_cast<std::size_t>(r.ptr - text);
      const std::size_t start = unsigned_zero_start(text, length, value);
      out.append(text + start, length - start);
      return;
    }
  }
#endif
  out += unsigned_zero(printed(general ? "%.*g" : "%.*f", precision, value), value);
}

}  // namespace

std::string significant(double value, int digits) {
  std::string text;
  append_formatted(text, value, digits, true);
  return text;
}

std::string fixed(double value, int decimals) {
  std::string text;
  append_formatted(text, value, decimals, false);
  return text;
}

void append_significant(std::string& out, double value, int digits) { append_formatted(out, value, digits, true); }

void append_fixed(std::string& out, double value, int decimals) { append_formatted(out, value, decimals, false); }

// The exponent form with ever more digits until one reads back (17 always
// do), then the fixed form where it is no longer, as std::to_chars chooses.
std::string shortest_from_printf(double value) {
  if (!std::isfinite(value)) return printed("%.*g", 17, value);
  int digits = 1;
  while (digits < 17 && std::strtod(printed("%.*e", digits - 1, value).c_str(), nullptr) != value) ++digits;
  const std::string exponent_form = printed("%.*e", digits - 1, value);
  const bool negative = exponent_form[0] == '-';
  const std::size_t e = exponent_form.find('e');
  std::string mantissa;
  for (std::size_t k = negative ? 1 : 0; k < e; ++k)
    if (exponent_form[k] != '.') mantissa += exponent_form[k];
  const int power = std::atoi(exponent_form.c_str() + e + 1);
  // A whole number in the fixed form has as many digits as it has: its
  // exact ones (those closest to it among texts of that length).
  if (power >= digits - 1) {
    const std::string whole = printed("%.*f", 0, value);
    return unsigned_zero(whole.size() <= exponent_form.size() ? whole : exponent_form, value);
  }
  std::string fixed_form = negative ? "-" : "";
  if (power >= 0)
    fixed_form += mantissa.substr(0, static_cast<std::size_t>(power) + 1) + "." +
                  mantissa.substr(static_cast<std::size_t>(power) + 1);
  else
    fixed_form += "0." + std::string(static_cast<std::size_t>(-power - 1), '0') + mantissa;
  return unsigned_zero(fixed_form.size() <= exponent_form.size() ? fixed_form : exponent_form, value);
}

std::string shortest(double value) {
#if defined(__cpp_lib_to_chars)
  char text[64];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  return unsigned_zero(std::string(text, r.ptr), value);
#else
  // The libc++ of the browser build's emscripten writes no doubles with std::to_chars.
  return shortest_from_printf(value);
#endif
}

}  // namespace windflow
