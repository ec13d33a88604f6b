// An input file read as bytes, opened only when it is a regular file: a FIFO
// without a writer, a device, a socket or a folder is refused at once rather
// than waited on or read for ever.
#pragma once

#include <istream>
#include <streambuf>
#include <string>

#include "platform/file_system.h"

namespace windflow {

class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  // Where it is not open: the system's errno, or 0 where what stands at the
  // path is not a regular file, and then kind() tells what it is.
  file_system::FileKind kind() const { return kind_; }
  int error() const { return error_; }

  // The bytes, in blocks; a read error ends them like the end of the file.
  std::istream& stream() { return stream_; }

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(const int& fd) : fd_(fd) {}

   protected:
    int_type underflow() override;

   private:
    const int& fd_;
    char block_[1 << 16];
  };

  int fd_ = -1;
  int error_ = 0;
  file_system::FileKind kind_ = file_system::FileKind::kMissing;
  Buffer buffer_;
  std::istream stream_;
};

}  // namespace windflow
