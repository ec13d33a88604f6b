// MATPOWER case files, version 2: literal matrices assigned to mpc.bus,
// mpc.gen and mpc.branch, mpc.baseMVA, and other fields that are skipped.
// The unit conversions some published files (the distribution feeders) run
// after their data are run too (matpower_code.h); any other statement is
// refused at its line, since the matrices alone would then give wrong values
// without an error.
#pragma once

#include <string>

#include "import/power_case.h"

namespace windflow {

bool looks_like_matpower(const std::string& text);
PowerCase read_matpower_case(const std::string& text, const std::string& path);

}  // namespace windflow
