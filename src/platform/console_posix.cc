#include "platform/console.h"

#include <unistd.h>

#include <csignal>

namespace windflow {

void keep_going_without_console() { std::signal(SIGPIPE, SIG_IGN); }

bool standard_error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace windflow
