// Preloaded into a program under test: a disk that fills up, or a signal that
// comes while a file is written.  Every write to a file whose path contains
// $WINDFLOW_FULL_DISK writes at most a few bytes and then fails with ENOSPC,
// as a write to a full file system does.  The first write to a file whose
// path contains $WINDFLOW_SIGNAL_AT_WRITE raises the signal numbered
// $WINDFLOW_SIGNAL (an interrupt, or a kill that nothing catches) first.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr ssize_t kBytesThatFit = 100;

bool path_holds(int fd, const char* variable) {
  const char* pattern = std::getenv(variable);
  if (pattern == nullptr || *pattern == '\0') return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t length = ::readlink(link, target, sizeof target - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  return std::strstr(target, pattern) != nullptr;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static const Write real_write = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  static ssize_t written_to_full_disk = 0;
  static bool signalled = false;
  if (!signalled && path_holds(fd, "WINDFLOW_SIGNAL_AT_WRITE")) {
    signalled = true;
    const char* number = std::getenv("WINDFLOW_SIGNAL");
    ::raise(number != nullptr ? std::atoi(number) : SIGTERM);
  }
  if (path_holds(fd, "WINDFLOW_FULL_DISK")) {
    const ssize_t room = kBytesThatFit - written_to_full_disk;
    if (room <= 0) {
      errno = ENOSPC;
      return -1;
    }
    const ssize_t n = real_write(fd, data, size < static_cast<size_t>(room) ? size : static_cast<size_t>(room));
    if (n > 0) written_to_full_disk += n;
    return n;
  }
  return real_write(fd, data, size);
}
