// The console window of a program started by a double click, which closes
// the moment the program ends, with whatever it said.
#pragma once

namespace windflow {

// Whether the console is the program's own: on Windows, a console window that
// no other process (no command prompt) shares, the program's standard input
// and output both in it; never on POSIX, where a terminal outlives the program.
bool console_closes_with_program();

// Waits until Enter is pressed in the console, whatever was typed before.
void wait_for_enter();

}  // namespace windflow
