// The few system calls that the program's files need, one implementation per
// platform (file_system_posix.cc, file_system_win32.cc).  Errors are errno
// values.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace windflow::file_system {

// What stands at a path, links followed.
enum class FileKind { kMissing, kRegular, kFolder, kFifo, kCharacterDevice, kBlockDevice, kSocket, kOther };

// The six characters after `.NAME.` in the name of a file of our own beside
// NAME: a temporary file or a second link to the file at NAME.
constexpr std::size_t kTemporarySuffixLength = 6;

// A new file of our own beside `path`, `.NAME.XXXXXX`, created exclusively so
// that nothing planted there is ever opened, readable and writable by us and
// not handed to child processes.  Returns its descriptor and sets temp_path,
// or -1 with errno set.
int create_temporary(const std::string& path, std::string& temp_path);

// A second name for the file (or link) at `path`, `.NAME.XXXXXX` beside it,
// so that it outlives a rename over `path`: 0 with link_path set, or an errno
// value (a file system without hard links).
int link_beside(const std::string& path, std::string& link_path);

// Opens a regular file for reading without ever waiting: a FIFO without a
// writer, a device, a socket or a folder is refused before it is opened for
// reading.  Returns the descriptor, or -1 with errno set (0 where the path
// is not a regular file) and `kind` telling what stands there.
int open_regular_for_reading(const std::string& path, FileKind& kind);

// What stands at `path` itself: a link is not followed and counts as kOther.
FileKind kind_at(const std::string& path);

// The names in `folder` (with its trailing separator; empty, the working
// directory), "." and ".." left out; none where it cannot be read.
std::vector<std::string> folder_entries(const std::string& folder);

// Whether a regular file stands at `path` (a link is not followed) that was
// last written more than `seconds` ago.
bool is_regular_file_older_than(const std::string& path, double seconds);

// Empties the file at `path` in place where that harms nothing else: where it
// is a regular file of one name (not a link of any kind: a planted link is
// replaced, not followed), or creates it empty where nothing stands there.
// True when done; false where the caller must replace it by a rename.
bool empty_in_place(const std::string& path);

// Writes some of the bytes; the count written, or -1 with errno set.
long write_some(int fd, const char* data, std::size_t size);

// Reads some bytes; the count read (0 at the end), or -1 with errno set.
long read_some(int fd, char* data, std::size_t size);

// Reads up to `size` bytes from the end of the open file: its last bytes.
std::string read_end(int fd, std::size_t size);

// 0, or -1 with errno set.
int close_file(int fd);

// Renames over the target, replacing a file or a link there: 0, or an errno
// value.
int rename_over(const std::string& from, const std::string& to);

void remove_file(const std::string& path);

// The same for a signal handler: no allocation, no lock.
void remove_file_now(const char* path);

// Gives `to` the permission bits of the regular file at `from`; nothing where
// `from` is not a regular file (a link, or nothing) or the platform has none.
void copy_permissions(const std::string& from, const std::string& to);

// The characters that end a folder's part of a path.
const char* path_separators();

// A file size limit (ulimit -f) fails a write, as a full disk does, rather
// than ending the program in the middle of it (POSIX: SIGXFSZ ignored).
void fail_writes_beyond_size_limit();

// Whether a text file's lines end with CR LF, as the platform's editors expect.
bool text_lines_end_with_crlf();

// While a run holds it, no other run of the programs renames files into
// `folder` (a lock on the folder, released when the process ends, however it
// ends).  Where the system gives none, the runs go on without it.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  long long handle_ = -1;
};

// While it lives, Ctrl-C, SIGTERM and SIGHUP wait: a set of renames is never
// cut in two by them (only by a kill that no program can catch).
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

}  // namespace windflow::file_system
