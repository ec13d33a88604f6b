#include "platform/console.h"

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

bool standard_error_is_terminal() { return _isatty(2) != 0; }

}  // namespace windflow
