#include "platform/file_system.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "platform/wide_path.h"

namespace windflow::file_system {

int create_temporary(const std::string& path, std::string& temp_path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string stem = folder + "." + name + ".";
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    temp_path = stem + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount() + attempt) + ".tmp";
    const int fd = _wopen(wide_path(temp_path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

long write_some(int fd, const char* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(size));
}

int close_file(int fd) { return _close(fd); }

int rename_over(const std::string& from, const std::string& to) {
  if (MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return 0;
  return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
}

void remove_file(const std::string& path) { _wunlink(wide_path(path).c_str()); }

bool text_lines_end_with_crlf() { return true; }

}  // namespace windflow::file_system
