// Files that appear whole or not at all.  What a program writes goes to a
// temporary file beside the target and is renamed over it once complete, so a
// full disk, a crash or a broken console never leaves a cut-off file, and a
// symbolic link planted at the target is replaced, never followed.  Failures
// come back as a FileStatus: the first one, with the system's account.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/file_status.h"

namespace windflow {

class OutputFile {
 public:
  // Text or bytes: on Windows a text file's lines end with CR LF, as a
  // text-mode stream writes them; bytes are written as they are.
  enum class Mode { kText, kBytes };

  // Creates the temporary file; status() tells whether it could.
  explicit OutputFile(std::string path, Mode mode = Mode::kText);
  // Without commit() the temporary file is removed and the target left as it was.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The first failure so far: of the creation or of a write.
  FileStatus status() const;

  // The file's content goes here, in blocks of a fixed buffer.
  std::ostream& stream() { return stream_; }

  // The temporary file's descriptor, for a child process to write the content
  // itself (nothing is to be written to stream() then); -1 where it failed.
  int descriptor() const { return fd_; }

  // Writes what is buffered and closes the temporary file, which is then
  // complete.  On a failure the temporary file is removed.
  FileStatus finish();

  // finish(), then renames the file over the target.  On a failure the
  // temporary file is removed and the target left as it was.
  FileStatus commit();

  const std::string& path() const { return path_; }

 private:
  friend FileStatus commit_together(const std::vector<OutputFile*>& files);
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
  int error_ = 0;  // errno of the creation or of the first failed write
  Buffer buffer_;
  std::ostream stream_;
};

// Commits several files so that they appear together or not at all: each is
// finished, what stands at their names is moved aside, the new files are put
// in place, and on any failure the old ones are put back.
FileStatus commit_together(const std::vector<OutputFile*>& files);

// Replaces `path` with an empty regular file (a link there is replaced, its
// target untouched).
FileStatus replace_with_empty_file(const std::string& path);

// Creates `folder` (and its parents) where missing.
FileStatus make_folder(const std::string& folder);

}  // namespace windflow
