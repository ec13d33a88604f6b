// The temporary files that a run has at a moment, so that an interrupt
// (Ctrl-C, SIGTERM, SIGHUP, a closed console window) leaves none behind.
#pragma once

#include <string>

namespace windflow {

// From its creation until it is renamed into place or removed.
void remember_temporary(const std::string& path);
void forget_temporary(const std::string& path);

// Removes every temporary file remembered now; safe in a signal handler (no
// allocation, no lock).
void remove_remembered_temporaries();

// At an interrupt (Ctrl-C, SIGTERM, SIGHUP, and on POSIX the other signals
// that end a program by default without a fault of its own) the temporary
// files are removed and the program then ends as the signal would have ended
// it.  A signal ignored when the program started (nohup) stays ignored.
// remember_temporary() sets this up before the first file is remembered: until
// a run has a temporary file, an interrupt has nothing to remove and ends it
// as it always would.
void remove_temporaries_on_interrupt();

}  // namespace windflow
