// windflow: power flow of a small network with a wind farm of induction
// generators.  Reads windfarm.txt, windsystem.txt and a wind speed; writes the
// report to the console and to result.txt.
#include <csignal>
#include <iostream>

#include "driver/run.h"
#include "input/network_file.h"
#include "input/token_reader.h"

int main() {
#ifdef SIGPIPE
  // A console that goes away (a pipe to `head`) fails its writes; the run goes
  // on and result.txt is still written whole.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  try {
    return windflow::run_windflow(std::cin, std::cout);
  } catch (const windflow::TooManyBuses&) {
    return windflow::kExitTooManyBuses;
  } catch (const windflow::InputError& error) {
    std::cout.flush();
    std::cerr << error.what() << std::endl;
    return windflow::kExitBadInput;
  }
}
