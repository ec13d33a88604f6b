// Running a helper program (gnuplot) on a script.
#pragma once

#include <string>

namespace windflow {

enum class ChildOutcome { kDone, kNotFound, kDidNotStart, kFailed };

struct ChildRun {
  ChildOutcome outcome = ChildOutcome::kDone;
  std::string detail;  // the system's account where it did not start
};

// Starts `program`, found on the PATH, with `input` on its standard input and
// its standard output the file `output_fd`, and waits for it.  kFailed when
// it did not take all its input or exited with a status other than 0.
ChildRun run_with_input(const std::string& program, const std::string& input, int output_fd);

// What to tell a user of this platform whose gnuplot was not found.
const char* gnuplot_not_found_message();

}  // namespace windflow
