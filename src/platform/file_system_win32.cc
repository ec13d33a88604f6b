#include "platform/file_system.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cwctype>

#include "platform/wide_path.h"

namespace windflow::file_system {
namespace {

constexpr int kAttempts = 1000;

struct Beside {
  std::string folder;  // with its trailing separator, or empty
  std::string name;
};

Beside split(const std::string& path) {
  const std::size_t slash = path.find_last_of(path_separators());
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The POSIX build's alphabet and length, so that every file of our own has one pattern.
std::string random_suffix() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::uint64_t state = (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^ GetTickCount64() ^
                               reinterpret_cast<std::uintptr_t>(&state);
  std::string suffix;
  for (std::size_t k = 0; k < kTemporarySuffixLength; ++k) {
    state ^= state << 13;  // xorshift: names only need to differ, not to be secret
    state ^= state >> 7;
    state ^= state << 17;
    suffix += kAlphabet[state % (sizeof kAlphabet - 1)];
  }
  return suffix;
}

int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return ENOSYS;
    default: return EIO;
  }
}

}  // namespace

int create_temporary(const std::string& path, std::string& temp_path) {
  const Beside at = split(path);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string candidate = at.folder + "." + at.name + "." + random_suffix();
    const int fd = _wopen(wide_path(candidate).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
    if (fd >= 0) temp_path = candidate;
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int link_beside(const std::string& path, std::string& link_path) {
  const Beside at = split(path);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string candidate = at.folder + "." + at.name + "." + random_suffix();
    if (CreateHardLinkW(wide_path(candidate).c_str(), wide_path(path).c_str(), nullptr) != 0) {
      link_path = candidate;
      return 0;
    }
    const int error = errno_of(GetLastError());
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

int open_regular_for_reading(const std::string& path, FileKind& kind) {
  const std::wstring wide = wide_path(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    // A device name (CON, a pipe) has no attributes to look at: open it and ask.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      kind = FileKind::kMissing;
      errno = ENOENT;
      return -1;
    }
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    kind = FileKind::kFolder;
    errno = 0;
    return -1;
  }
  const int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    kind = FileKind::kMissing;
    return -1;
  }
  switch (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd)))) {
    case FILE_TYPE_DISK: kind = FileKind::kRegular; return fd;
    case FILE_TYPE_PIPE: kind = FileKind::kFifo; break;
    case FILE_TYPE_CHAR: kind = FileKind::kCharacterDevice; break;
    default: kind = FileKind::kOther; break;
  }
  _close(fd);
  errno = 0;
  return -1;
}

FileKind kind_at(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::kMissing;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::kOther;  // a link
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::kFolder : FileKind::kRegular;
}

// The names in the ANSI code page, the narrow text of every path here.
std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

bool is_regular_file_older_than(const std::string& path, double seconds) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide_path(path).c_str(), GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& t) {  // 100 ns each
    return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  };
  return (ticks(now) - ticks(data.ftLastWriteTime)) * 1e-7 > seconds;
}

bool empty_in_place(const std::string&) {
  // Windows keeps no link count we check here: the report is replaced by a rename.
  return false;
}

long write_some(int fd, const char* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(size));
}

long read_some(int fd, char* data, std::size_t size) { return _read(fd, data, static_cast<unsigned>(size)); }

std::string read_end(int fd, std::size_t size) {
  const long long end = _lseeki64(fd, 0, SEEK_END);
  if (end < 0) return "";
  const long long from = end > static_cast<long long>(size) ? end - static_cast<long long>(size) : 0;
  if (_lseeki64(fd, from, SEEK_SET) < 0) return "";
  std::string bytes(static_cast<std::size_t>(end - from), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const int n = _read(fd, bytes.data() + got, static_cast<unsigned>(bytes.size() - got));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

int close_file(int fd) { return _close(fd); }

int rename_over(const std::string& from, const std::string& to) {
  if (MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return 0;
  return errno_of(GetLastError());
}

void remove_file(const std::string& path) { _wunlink(wide_path(path).c_str()); }

// The path is in the ANSI code page, which DeleteFileA takes as it is.
void remove_file_now(const char* path) { DeleteFileA(path); }

// Windows files have no permission bits of this kind; a read-only file is
// not replaced at all.
void copy_permissions(const std::string&, const std::string&) {}

// Windows has no file size limit of a process.
void fail_writes_beyond_size_limit() {}

const char* path_separators() { return "/\\"; }

bool text_lines_end_with_crlf() { return true; }

// A named mutex for the folder's full path: folders cannot be locked as
// files, and a mutex whose holder died is handed on (WAIT_ABANDONED).
FolderLock::FolderLock(const std::string& folder) {
  const std::wstring wide = wide_path(folder.empty() ? "." : folder);
  wchar_t full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH * 4, full, nullptr);
  if (length == 0 || length >= MAX_PATH * 4) return;
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a of the path without case or a trailing separator
  std::wstring path(full, length);
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  for (wchar_t c : path) {
    hash ^= static_cast<std::uint64_t>(std::towlower(c == L'/' ? L'\\' : c));
    hash *= 1099511628211ull;
  }
  wchar_t name[64];
  swprintf(name, 64, L"Local\\windflow-folder-%016llx", static_cast<unsigned long long>(hash));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr) return;
  const DWORD waited = WaitForSingleObject(mutex, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return;
  }
  handle_ = reinterpret_cast<long long>(mutex);
}

FolderLock::~FolderLock() {
  if (handle_ == -1) return;
  HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

// Windows has no signals to hold: its console events come on a thread of their own.
InterruptsHeld::InterruptsHeld() {}
InterruptsHeld::~InterruptsHeld() {}

}  // namespace windflow::file_system
