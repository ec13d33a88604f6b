/*
 * Text put into the stream collects in a fixed block, goes through write_all() to a temporary file
 * beside the target, and reaches the target's name by a rename. Two members carry the state: fd_
 * is not negative while the temporary file is open, and temp_path_ is not empty while there is a
 * file to rename or remove. Finishing closes the file but keeps its name, committing gives the
 * name up, and destruction discards whatever is left. A failed write is remembered in error_ and
 * surfaces as an exception when the file is finished.
 */
#include "driver/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace windflow {
namespace {

#ifdef _WIN32
int close_file(int fd) { return _close(fd); }
#else
int close_file(int fd) { return ::close(fd); }
#endif

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

#ifdef _WIN32
std::wstring wide(const std::string& path) {
  const int size = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  // Given length -1, the size includes the terminating null, which the resize below drops; a
  // failed conversion ends as an empty string.
  std::wstring text(size > 0 ? static_cast<std::size_t>(size) : 1, L'\0');
  if (size > 0) MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, text.data(), size);
  text.resize(text.size() - 1);
  return text;
}
#endif

// A new file of our own beside the target, created exclusively so that nothing
// planted there is ever opened, readable as the target would be.
int create_temporary(const std::string& path, std::string& temp_path) {
  // Staying in the target's folder keeps the later rename within one file system. "out/result.txt"
  // gives the stem "out/.result.txt.".
  const std::string stem = folder_of(path) + "." + file_name_of(path) + ".";
#ifdef _WIN32
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    temp_path = stem + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount() + attempt) + ".tmp";
    const int fd = _wopen(wide(temp_path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    // A name already taken is worth another attempt; other errors would come back the same, so
    // they go to the caller.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
#else
  std::vector<char> name(stem.begin(), stem.end());
  const std::string pattern = "XXXXXX";
  name.insert(name.end(), pattern.begin(), pattern.end());
  // mkostemp needs a writable, null-terminated buffer ending in six X's, and overwrites them with
  // the name it chose.
  name.push_back('\0');
  // Close-on-exec: a child process is handed the file only where it is meant to write it.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return fd;
  temp_path = name.data();
  // The mask can be read only by setting it, so it is put back at once. mkostemp creates the file
  // with mode 0600; a mask of 022 turns that into 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  return fd;
#endif
}

// Renames over the target, replacing a file or a link there.
bool rename_over(const std::string& from, const std::string& to) {
#ifdef _WIN32
  return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// Call this directly after a failed rename_over(), before another system call replaces the error.
// On Windows the result is mapped to an errno value because callers pass it to strerror.
int rename_error() {
#ifdef _WIN32
  return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
#else
  return errno;
#endif
}

void remove_file(const std::string& path) {
#ifdef _WIN32
  _wunlink(wide(path).c_str());
#else
  ::unlink(path.c_str());
#endif
}

}  // namespace

OutputFile::Buffer::Buffer(OutputFile& file) : file_(file) { setp(block_, block_ + sizeof block_); }

// sync() empties the block first, so there is room for the character that did not fit. Returning
// eof makes the stream set its bad bit.
OutputFile::Buffer::int_type OutputFile::Buffer::overflow(int_type c) {
  if (sync() != 0) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int OutputFile::Buffer::sync() {
  // The size is taken before setp() resets the pointers; the bytes stay in block_ until they are
  // written below.
  const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
  setp(block_, block_ + sizeof block_);
#ifdef _WIN32
  if (file_.mode_ == Mode::kBytes) return file_.write_all(block_, size) ? 0 : -1;
  // A text file on Windows ends its lines with CR LF, as a text-mode stream writes them.
  std::size_t from = 0;
  // Writes the runs between line ends: "a\nb" goes out as "a", CR LF and "b".
  for (std::size_t k = 0; k < size; ++k) {
    if (block_[k] != '\n') continue;
    if (!file_.write_all(block_ + from, k - from) || !file_.write_all("\r\n", 2)) return -1;
    from = k + 1;
  }
  return file_.write_all(block_ + from, size - from) ? 0 : -1;
#else
  return file_.write_all(block_, size) ? 0 : -1;
#endif
}

OutputFile::OutputFile(std::string path, Mode mode)
    : path_(std::move(path)), mode_(mode), buffer_(*this), stream_(&buffer_) {
  fd_ = create_temporary(path_, temp_path_);
  if (fd_ < 0) throw OutputError(path_, std::strerror(errno));
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::write_all(const char* data, std::size_t size) {
  // The first failure sticks, so later blocks cannot follow a gap in the file.
  if (error_ != 0) return false;
  while (size > 0) {
#ifdef _WIN32
    const int written = _write(fd_, data, static_cast<unsigned>(size));
#else
    const ssize_t written = ::write(fd_, data, size);
#endif
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write of zero bytes sets no errno, so it is reported as a full disk.
      error_ = written < 0 ? errno : ENOSPC;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// May be called at any stage: a closed descriptor and an empty temp_path_ each mean there is
// nothing left to do.
void OutputFile::discard() {
  if (fd_ >= 0) close_file(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) remove_file(temp_path_);
  temp_path_.clear();
}

void OutputFile::finish() {
  // A second call does nothing, which lets commit() follow an earlier finish().
  if (fd_ < 0) return;
  stream_.flush();
  int error = error_;
  // close() can report a delayed write error; an earlier write error takes precedence, being
  // nearer the cause.
  if (close_file(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error != 0) {
    remove_file(temp_path_);
    temp_path_.clear();
    throw OutputError(path_, std::strerror(error));
  }
}

void OutputFile::commit() {
  finish();
  // No temporary file is left after a failed finish() or an earlier commit.
  if (temp_path_.empty()) throw OutputError(path_, std::strerror(EBADF));
  if (!rename_over(temp_path_, path_)) {
    // Saved first, since remove_file() may change the error.
    const int error = rename_error();
    remove_file(temp_path_);
    temp_path_.clear();
    throw OutputError(path_, std::strerror(error));
  }
  temp_path_.clear();
}

void commit_together(const std::vector<OutputFile*>& files) {
  // Write errors of all the files come out here, while the targets are still untouched.
  for (OutputFile* file : files) file->finish();
  for (OutputFile* file : files) {
    std::error_code ignored;
    // symlink_status looks at the link itself, so a link to a folder passes this check and is
    // replaced like a file.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(file->path_, ignored)))
      throw OutputError(file->path_, std::strerror(EISDIR));
  }
  struct Aside {
    std::string target;
    std::string backup;
  };
  std::vector<Aside> aside;
  std::vector<std::string> placed;
  // Takes the new files away before putting the old ones back, then throws, so the code after a
  // call to it does not run. The error arrives by value, read before this cleanup can change it.
  auto undo = [&](const std::string& path, int error) {
    for (const std::string& p : placed) remove_file(p);
    for (auto it = aside.rbegin(); it != aside.rend(); ++it) rename_over(it->backup, it->target);
    for (OutputFile* file : files) file->discard();
    throw OutputError(path, std::strerror(error));
  };
  for (OutputFile* file : files) {
    std::error_code ignored;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file->path_, ignored))) continue;
    std::string backup;
    // The empty file reserves a unique name, which the old target is then renamed over.
    const int fd = create_temporary(file->path_, backup);
    if (fd < 0) undo(file->path_, errno);
    close_file(fd);
    if (!rename_over(file->path_, backup)) {
      const int error = rename_error();
      remove_file(backup);
      undo(file->path_, error);
    }
    aside.push_back({file->path_, backup});
  }
  for (OutputFile* file : files) {
    if (!rename_over(file->temp_path_, file->path_)) undo(file->path_, rename_error());
    // The temporary name is gone now; from here undo() finds the file through `placed`.
    file->temp_path_.clear();
    placed.push_back(file->path_);
  }
  // The old files are dropped only once every new one is in place.
  for (const Aside& a : aside) remove_file(a.backup);
}

void replace_with_empty_file(const std::string& path) {
  OutputFile empty(path);
  empty.commit();
}

}  // namespace windflow
