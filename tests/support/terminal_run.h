// Running a built program with its console a terminal: standard output and
// standard error each on a pseudo-terminal of its own, in the locale given.
#pragma once

#include <string>
#include <vector>

#include "support/test_support.h"

namespace windflow::testing {

struct TerminalRun {
  int status = -1;
  std::string out;  // what reached the terminal of standard output
  std::string err;  // and of standard error
  // Whether `wait_for` appeared on the terminal before the input was sent.
  bool seen_before_input = false;
  bool input_refused = false;  // the program had closed its standard input
};

// Runs `argv` (the program first) in `dir` with LC_ALL and LANG set to
// `locale`.  The terminals are raw, so the bytes arrive as written.  Standard
// input is a pipe: `input` goes in once standard output holds `wait_for`
// (at once where it is empty; after ten seconds where it never comes), and the
// pipe is closed after it.
TerminalRun run_on_terminal(const TempDir& dir, const std::vector<std::string>& argv, const std::string& locale,
                            const std::string& input = "", const std::string& wait_for = "");

}  // namespace windflow::testing
