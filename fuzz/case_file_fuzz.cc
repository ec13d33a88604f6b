// The case readers (MATPOWER with its unit conversions, IEEE CDF, PSS/E RAW
// of every version), the converter and the read-back on arbitrary bytes, the
// farm at the case's first PQ bus.
#include <cstddef>
#include <cstdint>
#include <string>

#include "import/convert.h"
#include "import/farm_template.h"
#include "import/power_case.h"
#include "import/read_back.h"
#include "model/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const windflow::PowerCase c = windflow::read_power_case(text, "case.m");
    long long wind_bus = 7;
    for (const windflow::CaseBus& b : c.buses)
      if (b.type == windflow::kCasePQ) {
        wind_bus = b.number;
        break;
      }
    const windflow::ConvertedCase converted = windflow::convert_case(c, wind_bus);
    windflow::read_back(converted, "case.m", windflow::farm_template(converted.wind_bus), "windfarm.txt");
  } catch (const windflow::Error&) {
  }
  return 0;
}
