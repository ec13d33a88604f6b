#include "platform/console.h"
#include "platform/terminal.h"

#include <fcntl.h>
#include <io.h>

namespace windflow {

// A program started without a console handle has descriptors 0 to 2 not
// open (_get_osfhandle gives -2, no handle); each gets the null device.
void open_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) >= 0) continue;
    const int opened = _open("NUL", (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
    if (opened >= 0 && opened != fd) {
      _dup2(opened, fd);
      _close(opened);
    }
  }
}

void keep_going_without_console() {}

namespace {

// The descriptors in the C library's text mode, as its FILE streams use them:
// CR LF read as LF and LF written as CR LF, Ctrl-Z typed at a console the end.
class StandardInput : public ByteSource {
 public:
  std::size_t read_some(char* data, std::size_t size) override {
    const int got = _read(0, data, static_cast<unsigned>(size));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
};

}  // namespace

ByteSource& standard_input() {
  static StandardInput input;
  return input;
}

bool write_to_standard_stream(StandardStream stream, const char* data, std::size_t size) {
  const int fd = stream == StandardStream::kOutput ? 1 : 2;
  while (size > 0) {
    const int written = _write(fd, data, static_cast<unsigned>(size));
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool standard_error_is_terminal() { return _isatty(2) != 0; }

}  // namespace windflow
