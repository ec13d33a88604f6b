#include "platform/input_file.h"

#include <cerrno>

namespace windflow {

InputFile::InputFile(const std::string& path) : buffer_(fd_), stream_(&buffer_) {
  errno = 0;
  fd_ = file_system::open_regular_for_reading(path, kind_);
  if (fd_ < 0) error_ = errno;
}

InputFile::~InputFile() {
  if (fd_ >= 0) file_system::close_file(fd_);
}

InputFile::Buffer::int_type InputFile::Buffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (fd_ < 0) return traits_type::eof();
  const long got = file_system::read_some(fd_, block_, sizeof block_);
  if (got <= 0) return traits_type::eof();
  setg(block_, block_, block_ + got);
  return traits_type::to_int_type(*gptr());
}

}  // namespace windflow
