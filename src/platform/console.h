// The console a program runs in.
#pragma once

#include "platform/byte_source.h"

namespace windflow {

// A program started with standard input, output or error closed would hand
// the descriptor to the first file it opens, and its console text would go
// into that file: each closed one of the three is opened on the null device.
void open_closed_standard_streams();

// A console that goes away (a pipe to `head`) fails the program's writes;
// the program goes on, so that its files are still written whole.  On POSIX
// this ignores SIGPIPE; Windows has no such signal.
void keep_going_without_console();

// The program's standard input as bytes, as they come (a console's a line
// at a time); on Windows as the C library reads its text mode, CR LF as LF.
ByteSource& standard_input();

// Whether standard error is a terminal (where a progress line makes sense).
bool standard_error_is_terminal();

}  // namespace windflow
