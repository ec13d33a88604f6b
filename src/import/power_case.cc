#include "import/power_case.h"

#include "import/cdf_case.h"
#include "import/matpower_case.h"

namespace windflow {

void case_error(const std::string& path, long long line, const std::string& message) {
  throw CaseError(path + ":" + std::to_string(line) + ": " + message);
}

PowerCase read_power_case(const std::string& text, const std::string& path) {
  if (looks_like_cdf(text)) return read_cdf_case(text, path);
  if (looks_like_matpower(text)) return read_matpower_case(text, path);
  case_error(path, 1, "neither a MATPOWER case file (mpc.bus = [...]) nor an IEEE Common Data Format file (BUS DATA FOLLOWS)");
}

}  // namespace windflow
