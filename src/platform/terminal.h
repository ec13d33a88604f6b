// A standard stream that is a terminal, written in the terminal's encoding:
// the part of console_text.cc that each platform does its own way
// (terminal_posix.cc, terminal_win32.cc).
#pragma once

#include <cstddef>
#include <memory>
#include <streambuf>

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

// The terminal behind the stream, or null where the stream is a pipe or a
// file, or a terminal that takes the program's bytes as they are.  `stream_buffer`
// is the stream's own buffer, where a terminal of the platform takes bytes.
std::unique_ptr<Terminal> open_terminal(StandardStream stream, ProgramText program_text,
                                        std::streambuf* stream_buffer);

}  // namespace windflow

namespace windflow {

// The bytes of `text` that make whole characters of the program's encoding:
// all of them but a character cut off at the end (at most three bytes).
std::size_t whole_characters(const char* text, std::size_t size, ProgramText encoding);

// A stream buffer that hands a terminal whole characters only: a character cut
// by the end of its block, or by a flush, waits for its other bytes.
class TerminalBuffer : public std::streambuf {
 public:
  TerminalBuffer(std::unique_ptr<Terminal> terminal, ProgramText program_text);
  ~TerminalBuffer() override;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool hand_over();  // the whole characters so far, to the terminal

  static constexpr std::size_t kBlockBytes = 4096;
  std::unique_ptr<Terminal> terminal_;
  ProgramText program_text_;
  char block_[kBlockBytes];
};

}  // namespace windflow
