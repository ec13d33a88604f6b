// MATPOWER case files, version 2: literal matrices assigned to mpc.bus,
// mpc.gen and mpc.branch, mpc.baseMVA, and other fields that are skipped.
// The unit conversions some published files (the distribution feeders) run
// after their data are run too (matpower_code.h); any other statement is
// refused at its line, since the matrices alone would then give wrong values
// without an error.
#pragma once

#include <map>
#include <string>

#include "import/matpower_code.h"
#include "import/power_case.h"

namespace windflow {

bool looks_like_matpower(const std::string& text);
PowerCase read_matpower_case(const std::string& text, const std::string& path);

// The case of MATPOWER's fields by their names (mpc.baseMVA, mpc.bus, mpc.gen,
// mpc.branch; mpc.bus_name and mpc.version where given), each value with the
// lines its messages name: what a case file assigns, or the matrices of the
// loadcase form that a program hands over.  Throws the bad-input Error
// "path:line: message".
PowerCase matpower_case_of_fields(const std::map<std::string, Value>& fields, const std::string& path);

}  // namespace windflow
