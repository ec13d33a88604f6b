// Where a reader takes its bytes from, without a stream: an input file
// (platform/input_file.h), the console's standard input (platform/console.h),
// or a string.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace windflow {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Some bytes, at most `size`, as soon as there are any: the count, 0 at the
  // end.  A read error ends the bytes like the end of the input.
  virtual std::size_t read_some(char* data, std::size_t size) = 0;
};

// The bytes of a string (which must outlive it).
class TextBytes : public ByteSource {
 public:
  explicit TextBytes(const std::string& text) : text_(text) {}
  std::size_t read_some(char* data, std::size_t size) override {
    const std::size_t count = size < text_.size() - at_ ? size : text_.size() - at_;
    std::memcpy(data, text_.data() + at_, count);
    at_ += count;
    return count;
  }

 private:
  const std::string& text_;
  std::size_t at_ = 0;
};

}  // namespace windflow
