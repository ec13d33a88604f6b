// The floor's side of iter_bench, in a translation unit of its own: it is
// compiled for this machine (-march=native, contraction allowed), while
// windflow's side keeps the project's flags, so that no inline function of
// windflow's headers is shared between two differently compiled units.
#pragma once

#include <string>

namespace floor_side {

// Reads the case from the two files' bytes; false on malformed input.
bool load(const std::string& farm, const std::string& system, int speed);
// The state every iteration starts from: n voltages and angles, the slip.
void set_start(const double* V, const double* theta, int n, double s);
int branch_pairs();
// One iteration from the start state, with or without partial pivoting and
// the log line (formatted into a buffer for the console and one for the
// result); returns the slip after it.
double iterate(bool pivot, bool with_log);
// The step of the last iteration, laid out as windflow's unknowns.
double step(int k);

}  // namespace floor_side
