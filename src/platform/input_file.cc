/*
 * Opens the descriptor once, at construction; a file that failed to open then reads as empty.
 */
#include "platform/input_file.h"

#include <cerrno>

namespace windflow {

InputFile::InputFile(const std::string& path) {
  errno = 0;
  fd_ = file_system::open_regular_for_reading(path, kind_);
  if (fd_ < 0) error_ = errno;
}

InputFile::~InputFile() {
  // Destroyed while fd_ is still open, before the number can be reused.
  stream_.reset();
  if (fd_ >= 0) file_system::close_file(fd_);
}

std::size_t InputFile::read_some(char* data, std::size_t size) {
  if (fd_ < 0) return 0;
  const long got = file_system::read_some(fd_, data, size);
  // An error's -1 becomes 0; cast directly it would be a huge count.
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

}  // namespace windflow
