#include <pthread.h>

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
  // Each handler is set with the action it replaces read in the same call;
  // one that was ignored (nohup) is put back at once.  Meanwhile the
  // interrupts wait, so that none meets the handler where it was ignored.
  sigset_t all;
  sigemptyset(&all);
  for (const int signal_number : kInterrupts) sigaddset(&all, signal_number);
  sigset_t before_mask;
  pthread_sigmask(SIG_BLOCK, &all, &before_mask);
  struct sigaction action {};
  action.sa_handler = remove_temporaries_and_end;
  action.sa_mask = all;
  for (const int signal_number : kInterrupts) {
    struct sigaction before {};
    if (sigaction(signal_number, &action, &before) == 0 && before.sa_handler == SIG_IGN)
      sigaction(signal_number, &before, nullptr);
  }
  pthread_sigmask(SIG_SETMASK, &before_mask, nullptr);
}

}  // namespace windflow
