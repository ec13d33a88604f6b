// A standard stream that is a terminal, written in the terminal's encoding:
// the part of the console's output that each platform does its own way
// (terminal_posix.cc, terminal_win32.cc).
#pragma once

#include <cstddef>
#include <memory>

#include "platform/console_text.h"

namespace windflow {

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Writes whole characters of the program's text, converted; false where the
  // terminal failed.
  virtual bool write(const char* text, std::size_t size) = 0;
  virtual bool flush() = 0;
};

enum class StandardStream { kOutput, kError };

// Whether the stream is a terminal (on Windows a console window).
bool is_terminal(StandardStream stream);

// The terminal behind a stream that is one, converting to its encoding, or
// null where it takes the program's bytes as they are.  On POSIX systems the
// encoding is the locale's character set, UTF-8 where the locale is C or
// POSIX (ASCII alone).
std::unique_ptr<Terminal> open_terminal(StandardStream stream, ProgramText program_text);

// The bytes as they are, to the stream's descriptor (console_posix.cc,
// console_win32.cc): false where they did not all go.
bool write_to_standard_stream(StandardStream stream, const char* data, std::size_t size);

// The bytes of `text` that make whole characters of the program's encoding:
// all of them but a character cut off at the end (at most three bytes).
std::size_t whole_characters(const char* text, std::size_t size, ProgramText encoding);

}  // namespace windflow
