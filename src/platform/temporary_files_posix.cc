#include <csignal>

#include "platform/temporary_files.h"

namespace windflow {
namespace {

// Ctrl-C, kill's default, a closed terminal, and the other signals whose
// default action ends a program without its having a fault.
constexpr int kInterrupts[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,
                               SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

extern "C" void remove_temporaries_and_end(int signal_number) {
  remove_remembered_temporaries();
  // The default action, so that the parent sees the program ended by the signal.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  raise(signal_number);
}

}  // namespace

void remove_temporaries_on_interrupt() {
  for (const int signal_number : kInterrupts) {
    struct sigaction before {};
    if (sigaction(signal_number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_end;
    sigemptyset(&action.sa_mask);
    for (const int other : kInterrupts) sigaddset(&action.sa_mask, other);
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace windflow
