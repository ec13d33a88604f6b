// The console a program runs in.
#pragma once

namespace windflow {

// A console that goes away (a pipe to `head`) fails the program's writes;
// the program goes on, so that its files are still written whole.  On POSIX
// this ignores SIGPIPE; Windows has no such signal.
void keep_going_without_console();

// Whether standard error is a terminal (where a progress line makes sense).
bool standard_error_is_terminal();

}  // namespace windflow
