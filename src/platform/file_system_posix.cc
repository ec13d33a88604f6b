#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

namespace windflow::file_system {
namespace {

constexpr int kNameAttempts = 100;

struct Beside {
  std::string folder;  // with its trailing slash, or empty
  std::string name;
};

Beside split(const std::string& path) {
  const std::size_t slash = path.find_last_of(path_separators());
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The same alphabet as mkstemp's, so that every file of our own has one
// pattern.  The names need only differ, not be secret (each is created
// exclusively): as mkstemp does, the clock is mixed in at every name, so that
// a process forked off (whose files may stay behind) and its parent never go
// on through the same names; a xorshift spreads it.
std::string random_suffix() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::uint64_t state = reinterpret_cast<std::uintptr_t>(&state);
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  state += (static_cast<std::uint64_t>(now.tv_sec) * 1000000007u + static_cast<std::uint64_t>(now.tv_nsec)) *
           0x9E3779B97F4A7C15u;
  std::string suffix;
  for (std::size_t k = 0; k < kTemporarySuffixLength; ++k) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    suffix += kAlphabet[state % (sizeof kAlphabet - 1)];
  }
  return suffix;
}

FileKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISCHR(mode)) return FileKind::kCharacterDevice;
  if (S_ISBLK(mode)) return FileKind::kBlockDevice;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  return FileKind::kOther;
}

sigset_t interrupts() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

thread_local sigset_t interrupts_before;
thread_local int interrupts_held = 0;

}  // namespace

int create_temporary(const std::string& path, std::string& temp_path) {
  const Beside at = split(path);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string candidate = at.folder + "." + at.name + "." + random_suffix();
    // Exclusively, so that nothing planted there is opened; readable and
    // writable as the umask allows a new file, as the report it replaces was
    // made.  Close-on-exec: a child process is handed the file only where it
    // is meant to write it.
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) temp_path = candidate;
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int link_beside(const std::string& path, std::string& link_path) {
  const Beside at = split(path);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string candidate = at.folder + "." + at.name + "." + random_suffix();
    // Without AT_SYMLINK_FOLLOW: a link at the name gets a second name itself.
    if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(), 0) == 0) {
      link_path = candidate;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int open_regular_for_reading(const std::string& path, FileKind& kind) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    kind = FileKind::kMissing;
    return -1;
  }
  kind = kind_of_mode(st.st_mode);
  if (kind != FileKind::kRegular) {
    errno = 0;
    return -1;
  }
  // Non-blocking: what was swapped for a FIFO since the look is not waited on either.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fd;
  if (::fstat(fd, &st) != 0 || (kind = kind_of_mode(st.st_mode)) != FileKind::kRegular) {
    ::close(fd);
    errno = 0;
    return -1;
  }
  // O_NONBLOCK stays: a regular file's reads never wait, whatever it says.
  return fd;
}

FileKind kind_at(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return FileKind::kMissing;
  return S_ISLNK(st.st_mode) ? FileKind::kOther : kind_of_mode(st.st_mode);
}

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* const entries = ::opendir(folder.empty() ? "." : folder.c_str());
  if (entries == nullptr) return names;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(entries);
  return names;
}

bool is_regular_file_older_than(const std::string& path, double seconds) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const double age = static_cast<double>(now.tv_sec - st.st_mtim.tv_sec) +
                     1e-9 * static_cast<double>(now.tv_nsec - st.st_mtim.tv_nsec);
  return age > seconds;
}

bool empty_in_place(const std::string& path) {
  // A new file: created exclusively, so that nothing planted since is opened.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd >= 0) return ::close(fd) == 0;
  if (errno != EEXIST) return false;
  // An old report: never through a symbolic link, never a FIFO waited on, and
  // only where no other name shares the file.
  fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool sole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
  const bool emptied = sole && ::ftruncate(fd, 0) == 0;
  return ::close(fd) == 0 && emptied;
}

long write_some(int fd, const char* data, std::size_t size) {
  for (;;) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    return static_cast<long>(written);
  }
}

long read_some(int fd, char* data, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, data, size);
    if (got < 0 && errno == EINTR) continue;
    return static_cast<long>(got);
  }
}

std::string read_end(int fd, std::size_t size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "";
  const off_t from = st.st_size > static_cast<off_t>(size) ? st.st_size - static_cast<off_t>(size) : 0;
  std::string bytes(static_cast<std::size_t>(st.st_size - from), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, from + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

int close_file(int fd) { return ::close(fd); }

int rename_over(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void remove_file(const std::string& path) { ::unlink(path.c_str()); }

void remove_file_now(const char* path) { ::unlink(path); }

void copy_permissions(const std::string& from, const std::string& to) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  ::chmod(to.c_str(), st.st_mode & 0777);
}

// A program starts with each signal either ignored or at its default
// action: ignoring it changes nothing where it was ignored already.
void fail_writes_beyond_size_limit() { std::signal(SIGXFSZ, SIG_IGN); }

const char* path_separators() { return "/"; }

bool text_lines_end_with_crlf() { return false; }

FolderLock::FolderLock(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    ::close(fd);  // a file system without locks
    return;
  }
  handle_ = fd;
}

FolderLock::~FolderLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));  // closing releases the lock
}

InterruptsHeld::InterruptsHeld() {
  if (interrupts_held++ > 0) return;
  const sigset_t held = interrupts();
  ::pthread_sigmask(SIG_BLOCK, &held, &interrupts_before);
}

InterruptsHeld::~InterruptsHeld() {
  if (--interrupts_held > 0) return;
  ::pthread_sigmask(SIG_SETMASK, &interrupts_before, nullptr);  // a signal that came meanwhile arrives now
}

}  // namespace windflow::file_system
