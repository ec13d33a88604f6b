// The one way every program's main runs: the console set up once (closed
// standard streams opened on the null device, temporary files removed at an
// interrupt, a vanished console no reason to stop), every Error that ends
// the program told on standard error and turned into its exit status
// (cli/exit_status.h), and any other exception too: one line, and
// kExitNoResources.
#pragma once

#include <functional>
#include <string>

#include "model/error.h"

namespace windflow {

struct ProgramMessages {
  // The encoding the program's messages are written in: windflow GBK, the
  // companion programs UTF-8 (an error in GBK is converted for them).
  TextEncoding encoding = TextEncoding::kUtf8;
  // Asks for Enter before a console window of the program's own closes
  // (Windows, the program started by a double click), in that encoding.
  const char* close_prompt = "Press Enter to close this window.";
};

// How a run that an exception ends is told: its exit status and the message
// on standard error, in the program's encoding.  Called where the exception
// is being handled (in a catch block); an exception of no kind the programs
// know is thrown on.
struct Failure {
  int status = 0;
  std::string message;
};
Failure current_failure(const ProgramMessages& messages);

// Runs `body`, whose return value is the exit status of a run that reached
// its end.  Standard output is flushed before an error is told.  A console
// window of the program's own stays open until Enter is pressed.
int run_main(const ProgramMessages& messages, const std::function<int()>& body);

}  // namespace windflow
