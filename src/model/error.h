// The one error type of the program: what went wrong, in a sentence ready to
// print, and its kind, which decides the exit status (cli/exit_status.h).
#pragma once

#include <stdexcept>
#include <string>

namespace windflow {

enum class ErrorKind {
  kBadInput,      // a file or the console gives what the program cannot take
  kTooManyBuses,  // windflow's network file gives more buses than it takes
  kCannotWrite,   // an output file cannot be written
  kNoSolution,    // the network with its farm has no operating point
  kUsage,         // a command line the program does not understand
  kNoResources,   // the system refused what the run needs: memory, a thread
};

// The bytes of a message: the input readers and the report are stored as GBK
// for windflow's console, everything else is UTF-8 (plain ASCII is both).
enum class TextEncoding { kUtf8, kGbk };

// The encoding of the string literals of the source file where it is used: a
// Chinese character takes two bytes in GBK and three in UTF-8.  windflow's
// texts are compiled as GBK by g++ (-fexec-charset=GBK); a compiler that
// cannot keeps them UTF-8.
#define WINDFLOW_LITERAL_ENCODING (sizeof("节") == 3 ? ::windflow::TextEncoding::kGbk : ::windflow::TextEncoding::kUtf8)

class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& message, TextEncoding encoding = TextEncoding::kUtf8)
      : std::runtime_error(message), kind_(kind), encoding_(encoding) {}
  ErrorKind kind() const { return kind_; }
  TextEncoding encoding() const { return encoding_; }

 private:
  ErrorKind kind_;
  TextEncoding encoding_;
};

}  // namespace windflow
