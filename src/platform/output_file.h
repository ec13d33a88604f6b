// Files that appear whole or not at all.  What a program writes is kept until
// it is complete, then written to a temporary file beside the target and
// renamed over it, so a full disk, a crash or a broken console never leaves a
// cut-off file, and a symbolic link planted at the target is replaced, never
// followed.  The temporary file exists only from then until the rename, and
// an interrupt removes it (platform/temporary_files.h).  Failures come back as
// a FileStatus: the first one, with the system's account.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "platform/file_status.h"
#include "platform/text_output.h"

namespace windflow {

class OutputFile final : public TextOutput {
 public:
  // Text or bytes: on Windows a text file's lines end with CR LF, as a
  // text-mode stream writes them; bytes are written as they are.
  enum class Mode { kText, kBytes };

  // Touches no file yet.
  explicit OutputFile(std::string path, Mode mode = Mode::kText);
  // Without commit() the temporary file, if any, is removed and the target
  // left as it was.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The first failure so far.
  FileStatus status() const;

  // The file's content goes here; it is kept until finish().
  using TextOutput::write;
  void write(const char* data, std::size_t size) override { content_.append(data, size); }

  // The same as a stream (output_file_stream.cc), for the writers that take
  // one; made when first asked for, so that a program writing through
  // write() alone builds no stream.
  std::ostream& stream();

  // For a child process to write the content itself (nothing is to be
  // written to stream() then): creates the temporary file now and returns its
  // descriptor, or -1 with status() telling why.
  int child_descriptor();

  // The last bytes of what a child wrote, up to `size`.
  std::string written_end(std::size_t size) const;

  // This run has no such file: committing it removes what stands at the
  // name, so that a set committed together never holds a file of another run.
  void withdraw();
  bool withdrawn() const { return withdrawn_; }

  // Writes the content to the temporary file and closes it, which is then
  // complete.  On a failure the temporary file is removed.
  FileStatus finish();

  // finish(), then renames the file over the target, which keeps the
  // permissions of the file it replaces: commit_together() of this file
  // alone.  On a failure the temporary file is removed and the target left as
  // it was.
  FileStatus commit();

  const std::string& path() const { return path_; }

  // For commit_together (platform/file_set.h): after finish(), the complete
  // temporary file (empty for a withdrawn file); placed() once it stands at
  // the target's name; discard() removes it.
  const std::string& temporary_path() const { return temp_path_; }
  void placed();
  void discard();

 private:
  // stream(), made when first asked for; flush() hands what it holds to write().
  class Stream {
   public:
    virtual ~Stream() = default;
    virtual std::ostream& stream() = 0;
    virtual void flush() = 0;
  };

  bool create_temporary();
  bool write_all(const char* data, std::size_t size);

  std::string path_;
  Mode mode_;
  std::string content_;
  std::string temp_path_;
  int fd_ = -1;
  int error_ = 0;  // errno of the first failure
  bool withdrawn_ = false;
  std::unique_ptr<Stream> stream_;
};

}  // namespace windflow
