// The programs' console text in the console's own encoding.  windflow writes
// GBK and the companion programs UTF-8, and pipes, redirections and files keep
// exactly those bytes; a terminal gets the same text in its own encoding: on
// Linux UTF-8 where the locale's character set is UTF-8 and GBK otherwise, on
// Windows UTF-16 through WriteConsoleW, whatever the console's code page.
#pragma once

namespace windflow {

// The encoding of what a program writes to its console.
enum class ProgramText { kGbk, kUtf8 };

// Where standard output or standard error is a terminal, its text is handed on
// a line at a time, and converted where the terminal's encoding is not the
// program's (platform/console_output.h).  Called once, before anything is
// written.
void use_terminal_encoding(ProgramText program_text);

}  // namespace windflow
