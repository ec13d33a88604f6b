// The IEEE Common Data Format: fixed columns, the base MVA in the title line,
// sections closed by their terminators.
#pragma once

#include <string>

#include "import/power_case.h"

namespace windflow {

bool looks_like_cdf(const std::string& text);
PowerCase read_cdf_case(const std::string& text, const std::string& path);

}  // namespace windflow
