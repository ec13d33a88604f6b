// windflow: power flow of a small network with a wind farm of induction
// generators.  Reads windfarm.txt, windsystem.txt and a wind speed; writes the
// report to the console and to result.txt.
#include <iostream>

#include "apps/windflow_run.h"
#include "cli/exit_status.h"
#include "cli/main_wrapper.h"

int main() {
  using namespace windflow;
  const ProgramMessages messages{TextEncoding::kGbk};
  return run_main(messages, [] { return run_windflow(std::cin, std::cout) ? kExitOk : kExitNoSolution; });
}
