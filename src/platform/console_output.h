// The program's standard output and standard error, without a stream.  The
// text (in the program's encoding) is kept and handed on in blocks, standard
// error at once, a terminal's at each line end; a terminal of another
// encoding gets it converted, whole characters at a time
// (use_terminal_encoding, platform/console_text.h).  Where the console has
// gone (a pipe to `head`) the writes fail and the program goes on.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/terminal.h"
#include "platform/text_output.h"

namespace windflow {

class ConsoleOutput : public TextOutput {
 public:
  // Standard output keeps a block; standard error hands on every write at once.
  explicit ConsoleOutput(StandardStream stream);
  // For the tests: everything through `terminal`, a block at a time.
  ConsoleOutput(std::unique_ptr<Terminal> terminal, ProgramText program_text);
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  using TextOutput::write;
  void write(const char* data, std::size_t size) override;

  // Hands on what is kept (a character cut off at the end waits for its
  // other bytes where a terminal converts); false where the console failed.
  bool flush();

  // From now on through `terminal`, which converts (what is kept goes first
  // as it is); and a line at a time where the stream is a terminal.
  void convert(std::unique_ptr<Terminal> terminal, ProgramText program_text);
  void hand_on_each_line() { each_line_ = true; }

  // The program's end: flushed, and a character that never got its other
  // bytes written as '?'.
  void finish();

 private:
  bool hand_over();

  static constexpr std::size_t kBlockBytes = 4096;
  StandardStream stream_;
  bool at_once_;
  bool each_line_ = false;
  std::string kept_;
  std::unique_ptr<Terminal> terminal_;
  ProgramText program_text_ = ProgramText::kUtf8;
};

// The program's two, for its whole life (never destroyed, so that a
// stream routed to them outlives every static object).
ConsoleOutput& standard_output();
ConsoleOutput& standard_error();

}  // namespace windflow
