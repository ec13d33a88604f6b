// Running a helper program (gnuplot) on a script.
#pragma once

#include <string>

namespace windflow {

enum class ChildOutcome { kDone, kNotFound, kDidNotStart, kFailed };

struct ChildRun {
  ChildOutcome outcome = ChildOutcome::kDone;
  std::string detail;  // the system's account where it did not start
  std::string errors;  // what the child wrote to its standard error (its first KiB)
};

// The program `name` (gnuplot; ".exe" is added on Windows) in the folders of
// the PATH that are absolute: never the current folder, which may hold files
// of anyone's making beside the input.  Empty where it is not there.
std::string find_on_path(const std::string& name);

// Starts the program at `path` with `input` on its standard input, its
// standard output the file `output_fd` and its standard error collected, and
// waits for it.  kFailed when it did not take all its input or exited with a
// status other than 0.  The program runs in a UTF-8 locale of its own where
// the system has one (C.UTF-8), whatever ours: the scripts are UTF-8, and
// gnuplot in the C locale warns that it cannot convert a degree sign.
ChildRun run_with_input(const std::string& path, const std::string& input, int output_fd);

// What to tell a user of this platform whose gnuplot was not found.
const char* gnuplot_not_found_message();

}  // namespace windflow
