// The bytes of a std::istream for a reader that takes a ByteSource: what the
// stream holds already, else one byte as soon as it comes, so that a console
// is never waited on beyond the bytes the reader asks for.
#pragma once

#include <algorithm>
#include <istream>

#include "platform/byte_source.h"

namespace windflow {

class StreamBytes : public ByteSource {
 public:
  explicit StreamBytes(std::istream& in) : in_(*in.rdbuf()) {}
  std::size_t read_some(char* data, std::size_t size) override {
    if (size == 0) return 0;
    const std::streamsize held = in_.in_avail();
    const std::streamsize wanted = static_cast<std::streamsize>(size);
    if (held > 0) return static_cast<std::size_t>(in_.sgetn(data, std::min(held, wanted)));
    const std::streambuf::int_type c = in_.sbumpc();
    if (std::streambuf::traits_type::eq_int_type(c, std::streambuf::traits_type::eof())) return 0;
    *data = std::streambuf::traits_type::to_char_type(c);
    return 1;
  }

 private:
  std::streambuf& in_;
};

}  // namespace windflow
