// The case readers and the converter on arbitrary bytes, the farm at the
// case's bus 7.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/error.h"
#include "import/convert.h"
#include "import/power_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    windflow::convert_case(windflow::read_power_case(text, "case.m"), 7);
  } catch (const windflow::Error&) {
  }
  return 0;
}
