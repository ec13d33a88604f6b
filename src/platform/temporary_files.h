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

// At an interrupt the temporary files are removed and the program then ends
// as the interrupt would have ended it.  An interrupt ignored when the
// program started (nohup) stays ignored.
void remove_temporaries_on_interrupt();

}  // namespace windflow
