// An input file read as bytes, opened only when it is a regular file: a FIFO
// without a writer, a device, a socket or a folder is refused at once rather
// than waited on or read for ever.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "platform/byte_source.h"
#include "platform/file_system.h"

namespace windflow {

class InputFile : public ByteSource {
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

  // The bytes; a read error ends them like the end of the file.
  std::size_t read_some(char* data, std::size_t size) override;

  // The same bytes as a stream (input_file_stream.cc), in blocks, for the
  // readers that take one; made when first asked for, so that a reader of
  // read_some() alone builds no stream.
  std::istream& stream();

 private:
  class Stream {
   public:
    virtual ~Stream() = default;
    virtual std::istream& stream() = 0;
  };

  int fd_ = -1;
  int error_ = 0;
  file_system::FileKind kind_ = file_system::FileKind::kMissing;
  std::unique_ptr<Stream> stream_;
};

}  // namespace windflow
