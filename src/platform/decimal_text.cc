/*
 * Reads with std::from_chars where the library has it for doubles; otherwise the number's extent
 * is scanned by hand first, and strtod gets only that stretch.
 */
#include "platform/decimal_text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace windflow {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* digits_from(const char* p, const char* last) {
  while (p < last && is_digit(*p)) ++p;
  return p;
}

}  // namespace

const char* read_double_by_strtod(const char* first, const char* last, double& value) {
  const char* p = first < last && *first == '-' ? first + 1 : first;
  const char* whole = digits_from(p, last);
  bool digits = whole > p;
  p = whole;
  if (p < last && *p == '.') {
    const char* fraction = digits_from(p + 1, last);
    digits = digits || fraction > p + 1;
    p = fraction;
  }
  if (!digits) return nullptr;
  // An exponent without digits is not part of the number.
  if (p < last && (*p == 'e' || *p == 'E')) {
    // In "2e+" no digit follows the sign, so exponent equals sign, p stays at the e and the value
    // read is 2.
    const char* sign = p + 1 < last && (p[1] == '+' || p[1] == '-') ? p + 2 : p + 1;
    const char* exponent = digits_from(sign, last);
    if (exponent > sign) p = exponent;
  }
  // strtod needs a terminating null, which the range may lack.
  const std::string text(first, p);
  errno = 0;
  const double read = std::strtod(text.c_str(), nullptr);
  // ERANGE can also come with a subnormal result, which is kept; on failure value is left
  // unchanged.
  if (errno == ERANGE && (std::isinf(read) || read == 0.0)) return nullptr;
  value = read;
  return p;
}

const char* read_double(const char* first, const char* last, double& value) {
#if defined(__cpp_lib_to_chars)
  const std::from_chars_result read = std::from_chars(first, last, value);
  return read.ec == std::errc() ? read.ptr : nullptr;
#else
  return read_double_by_strtod(first, last, value);
#endif
}

}  // namespace windflow
