#include "platform/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/file_system.h"

namespace windflow {

FileStatus FileStatus::failure(const std::string& path, int error) {
  return {path, std::strerror(error != 0 ? error : EIO)};
}

OutputFile::Buffer::Buffer(OutputFile& file) : file_(file) { setp(block_, block_ + sizeof block_); }

OutputFile::Buffer::int_type OutputFile::Buffer::overflow(int_type c) {
  if (sync() != 0) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int OutputFile::Buffer::sync() {
  const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
  setp(block_, block_ + sizeof block_);
  if (file_.mode_ == Mode::kBytes || !file_system::text_lines_end_with_crlf())
    return file_.write_all(block_, size) ? 0 : -1;
  std::size_t from = 0;
  for (std::size_t k = 0; k < size; ++k) {
    if (block_[k] != '\n') continue;
    if (!file_.write_all(block_ + from, k - from) || !file_.write_all("\r\n", 2)) return -1;
    from = k + 1;
  }
  return file_.write_all(block_ + from, size - from) ? 0 : -1;
}

OutputFile::OutputFile(std::string path, Mode mode)
    : path_(std::move(path)), mode_(mode), buffer_(*this), stream_(&buffer_) {
  fd_ = file_system::create_temporary(path_, temp_path_);
  if (fd_ < 0) error_ = errno != 0 ? errno : EIO;
}

OutputFile::~OutputFile() { discard(); }

FileStatus OutputFile::status() const {
  return error_ == 0 ? FileStatus::success() : FileStatus::failure(path_, error_);
}

bool OutputFile::write_all(const char* data, std::size_t size) {
  if (error_ != 0 || fd_ < 0) return false;
  while (size > 0) {
    const long written = file_system::write_some(fd_, data, size);
    if (written <= 0) {
      error_ = written < 0 ? errno : ENOSPC;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void OutputFile::discard() {
  if (fd_ >= 0) file_system::close_file(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) file_system::remove_file(temp_path_);
  temp_path_.clear();
}

FileStatus OutputFile::finish() {
  if (fd_ >= 0) {
    stream_.flush();
    if (file_system::close_file(fd_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
    fd_ = -1;
  }
  if (error_ != 0) {
    if (!temp_path_.empty()) file_system::remove_file(temp_path_);
    temp_path_.clear();
  }
  return status();
}

FileStatus OutputFile::commit() {
  const FileStatus finished = finish();
  if (!finished.ok()) return finished;
  if (temp_path_.empty()) return FileStatus::failure(path_, EBADF);
  if (const int error = file_system::rename_over(temp_path_, path_); error != 0) {
    file_system::remove_file(temp_path_);
    temp_path_.clear();
    error_ = error;
    return status();
  }
  temp_path_.clear();
  return FileStatus::success();
}

FileStatus commit_together(const std::vector<OutputFile*>& files) {
  for (OutputFile* file : files)
    if (const FileStatus finished = file->finish(); !finished.ok()) {
      for (OutputFile* other : files) other->discard();
      return finished;
    }
  for (OutputFile* file : files) {
    std::error_code ignored;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(file->path_, ignored))) {
      for (OutputFile* other : files) other->discard();
      return FileStatus::failure(file->path_, EISDIR);
    }
  }
  struct Aside {
    std::string target;
    std::string backup;
  };
  std::vector<Aside> aside;
  std::vector<std::string> placed;
  auto undo = [&](const std::string& path, int error) {
    for (const std::string& p : placed) file_system::remove_file(p);
    for (auto it = aside.rbegin(); it != aside.rend(); ++it) file_system::rename_over(it->backup, it->target);
    for (OutputFile* file : files) file->discard();
    return FileStatus::failure(path, error);
  };
  for (OutputFile* file : files) {
    std::error_code ignored;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file->path_, ignored))) continue;
    std::string backup;
    const int fd = file_system::create_temporary(file->path_, backup);
    if (fd < 0) return undo(file->path_, errno);
    file_system::close_file(fd);
    if (const int error = file_system::rename_over(file->path_, backup); error != 0) {
      file_system::remove_file(backup);
      return undo(file->path_, error);
    }
    aside.push_back({file->path_, backup});
  }
  for (OutputFile* file : files) {
    if (const int error = file_system::rename_over(file->temp_path_, file->path_); error != 0)
      return undo(file->path_, error);
    file->temp_path_.clear();
    placed.push_back(file->path_);
  }
  for (const Aside& a : aside) file_system::remove_file(a.backup);
  return FileStatus::success();
}

FileStatus replace_with_empty_file(const std::string& path) {
  OutputFile empty(path);
  return empty.commit();
}

FileStatus make_folder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return {folder, "cannot create the folder: " + error.message()};
  return FileStatus::success();
}

}  // namespace windflow
