#include "platform/decimal_text.h"

#include <charconv>

namespace windflow {

#if defined(__cpp_lib_to_chars)

bool from_chars_double(const char* first, const char* last, double& value) {
  const std::from_chars_result read = std::from_chars(first, last, value);
  return read.ec == std::errc() && read.ptr == last;
}

#else

bool from_chars_double(const char*, const char*, double&) { return false; }

#endif

}  // namespace windflow
