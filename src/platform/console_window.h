// The console window of a program started by a double click, which closes
// the moment the program ends, with whatever it said.
#pragma once

namespace windflow {

// Whether the console is the program's own: on Windows, a console that no
// other process (no command prompt) shares, the program's standard input and
// output both in it, and made for the program as Windows makes one for a
// program started from Explorer: titled with the program's file, or with the
// shortcut it was started from.  Wine's console on the terminal of a shell
// has no title, and is the shell's.  Never on POSIX, where a terminal
// outlives the program.
bool console_closes_with_program();

// Waits until Enter is pressed in the console, whatever was typed before.
void wait_for_enter();

}  // namespace windflow
