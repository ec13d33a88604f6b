// The one way every program's main runs: the console set up once (closed
// standard streams opened on the null device, temporary files removed at an
// interrupt, a vanished console no reason to stop), every Error that ends
// the program told on standard error and turned into its exit status
// (cli/exit_status.h).
#pragma once

#include <functional>

#include "model/error.h"

namespace windflow {

struct ProgramMessages {
  // The encoding the program's messages are written in: windflow GBK, the
  // companion programs UTF-8 (an error in GBK is converted for them).
  TextEncoding encoding = TextEncoding::kUtf8;
  // windflow ends a network of too many buses with its status alone.
  bool silent_on_too_many_buses = false;
};

// Runs `body`, whose return value is the exit status of a run that reached
// its end.  Standard output is flushed before an error is told.
int run_main(const ProgramMessages& messages, const std::function<int()>& body);

}  // namespace windflow
