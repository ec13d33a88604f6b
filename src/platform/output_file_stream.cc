// OutputFile::stream(): a stream over write(), apart from output_file.cc so
// that a program which never asks for it links no stream.
#include <ostream>
#include <streambuf>

#include "platform/output_file.h"

namespace windflow {
namespace {

// Collects the content in blocks, handed to the file when full and when the
// stream goes.
class BlockBuffer : public std::streambuf {
 public:
  explicit BlockBuffer(TextOutput& file) : file_(file) { setp(block_, block_ + sizeof block_); }
  ~BlockBuffer() override { sync(); }

 protected:
  int_type overflow(int_type c) override {
    sync();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override {
    file_.write(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(block_, block_ + sizeof block_);
    return 0;
  }

 private:
  TextOutput& file_;
  char block_[1 << 12];
};

}  // namespace

std::ostream& OutputFile::stream() {
  class FileStream : public Stream {
   public:
    explicit FileStream(TextOutput& file) : buffer_(file), stream_(&buffer_) {}
    std::ostream& stream() override { return stream_; }
    void flush() override { stream_.flush(); }

   private:
    BlockBuffer buffer_;
    std::ostream stream_;
  };
  if (!stream_) stream_ = std::make_unique<FileStream>(*this);
  return stream_->stream();
}

}  // namespace windflow
