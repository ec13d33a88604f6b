// InputFile::stream(): a stream over read_some(), apart from input_file.cc so
// that a program which never asks for it links no stream.
#include <istream>
#include <streambuf>

#include "platform/input_file.h"

namespace windflow {
namespace {

class BlockBuffer : public std::streambuf {
 public:
  explicit BlockBuffer(ByteSource& file) : file_(file) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const std::size_t got = file_.read_some(block_, sizeof block_);
    if (got == 0) return traits_type::eof();
    setg(block_, block_, block_ + got);
    return traits_type::to_int_type(*gptr());
  }

 private:
  ByteSource& file_;
  char block_[1 << 16];
};

}  // namespace

std::istream& InputFile::stream() {
  class FileStream : public Stream {
   public:
    explicit FileStream(ByteSource& file) : buffer_(file), stream_(&buffer_) {}
    std::istream& stream() override { return stream_; }

   private:
    BlockBuffer buffer_;
    std::istream stream_;
  };
  if (!stream_) stream_ = std::make_unique<FileStream>(*this);
  return stream_->stream();
}

}  // namespace windflow
