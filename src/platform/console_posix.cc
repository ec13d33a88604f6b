/*
 * Serves the three standard descriptors with plain system calls and no buffer of its own. Reads
 * and writes interrupted by a signal are repeated, while other failures end the input or make the
 * write return false. Once keep_going_without_console has run, a write to a broken pipe fails that
 * way too, instead of ending the process.
 */
#include "platform/console.h"
#include "platform/terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace windflow {

void open_closed_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: this one, the ones below it being open.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

void keep_going_without_console() { std::signal(SIGPIPE, SIG_IGN); }

namespace {

class StandardInput : public ByteSource {
 public:
  std::size_t read_some(char* data, std::size_t size) override {
    for (;;) {
      const ssize_t got = ::read(STDIN_FILENO, data, size);
      if (got < 0 && errno == EINTR) continue;
      return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
  }
};

}  // namespace

ByteSource& standard_input() {
  static StandardInput input;
  return input;
}

bool write_to_standard_stream(StandardStream stream, const char* data, std::size_t size) {
  const int fd = stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    // A pipe may take only part: with 1000 of 4096 bytes written, the next round offers the
    // remaining 3096.
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool standard_error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace windflow
