#include <windows.h>

#include "platform/temporary_files.h"

namespace windflow {
namespace {

// Runs on a thread of its own: Ctrl-C, Ctrl-Break, the console window closed,
// the user logging off or the system shutting down.
BOOL WINAPI remove_temporaries_and_end(DWORD) {
  remove_remembered_temporaries();
  return FALSE;  // the next handler, in the end the default one, ends the program
}

}  // namespace

void remove_temporaries_on_interrupt() { SetConsoleCtrlHandler(remove_temporaries_and_end, TRUE); }

}  // namespace windflow
