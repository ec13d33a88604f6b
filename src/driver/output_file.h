// Files that appear whole or not at all.  What a program writes goes to a
// temporary file beside the target and is renamed over it once complete, so a
// full disk, a crash or a broken console never leaves a cut-off file, and a
// symbolic link planted at the target is replaced, never followed.
#pragma once

#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace windflow {

// A file could not be written.  path() names it, reason() is the system's
// account (strerror); the message of what() is "path: reason".
class OutputError : public std::runtime_error {
 public:
  OutputError(std::string path, std::string reason)
      : std::runtime_error(path + ": " + reason), path_(std::move(path)), reason_(std::move(reason)) {}
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

class OutputFile {
 public:
  // Text or bytes: on Windows a text file's lines end with CR LF, as a
  // text-mode stream writes them; bytes are written as they are.
  enum class Mode { kText, kBytes };

  // Creates the temporary file.  Throws OutputError when it cannot.
  explicit OutputFile(std::string path, Mode mode = Mode::kText);
  // Without commit() the temporary file is removed and the target left as it was.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The file's content goes here, in blocks of a fixed buffer.
  std::ostream& stream() { return stream_; }

  // The temporary file's descriptor, for a child process to write the content
  // itself (nothing is to be written to stream() then).
  int descriptor() const { return fd_; }

  // Writes what is buffered and closes the temporary file, which is then
  // complete.  Throws OutputError on any failure, after removing it.
  void finish();

  // finish(), then renames the file over the target.  Throws OutputError on
  // any failure, after removing the temporary file.  Several files that must
  // appear together are all finished before the first is committed.
  void commit();

  const std::string& path() const { return path_; }

 private:
  friend void commit_together(const std::vector<OutputFile*>& files);
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(OutputFile& file);

   protected:
    int_type overflow(int_type c) override;
    int sync() override;

   private:
    OutputFile& file_;
    char block_[1 << 16];
  };

  bool write_all(const char* data, std::size_t size);
  void discard();

  std::string path_;
  Mode mode_;
  std::string temp_path_;
  int fd_ = -1;
  int error_ = 0;  // errno of the first failed write
  Buffer buffer_;
  std::ostream stream_;
};

// Commits several files so that they appear together or not at all: each is
// finished, what stands at their names is moved aside, the new files are put
// in place, and on any failure the old ones are put back.  Throws OutputError.
void commit_together(const std::vector<OutputFile*>& files);

// Replaces `path` with an empty regular file (a link there is replaced, its
// target untouched).  Throws OutputError.
void replace_with_empty_file(const std::string& path);

}  // namespace windflow
