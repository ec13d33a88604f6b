/*
 * Content gathers in memory until finish() puts it into a temporary file, which a commit renames
 * over the target. fd_ and temp_path_ together tell the stage: neither is set before creation,
 * both while the file is open, the path alone once it is complete. error_ keeps the first failure
 * and stops a new creation, so later calls report it through status().
 */
#include "platform/output_file.h"

#include <cerrno>
#include <cstring>

#include "platform/file_set.h"
#include "platform/file_system.h"
#include "platform/temporary_files.h"

namespace windflow {

FileStatus FileStatus::failure(const std::string& path, int error) {
  // An errno of 0 becomes EIO, so that a failure never carries the text for success.
  return {path, std::strerror(error != 0 ? error : EIO)};
}

OutputFile::OutputFile(std::string path, Mode mode) : path_(std::move(path)), mode_(mode) {}

OutputFile::~OutputFile() { discard(); }

FileStatus OutputFile::status() const {
  return error_ == 0 ? FileStatus::success() : FileStatus::failure(path_, error_);
}

bool OutputFile::create_temporary() {
  if (fd_ >= 0) return true;
  if (error_ != 0) return false;
  // No interrupt between the file's creation and its being remembered.
  const file_system::InterruptsHeld held;
  fd_ = file_system::create_temporary(path_, temp_path_);
  if (fd_ < 0) {
    error_ = errno != 0 ? errno : EIO;
    temp_path_.clear();
    return false;
  }
  remember_temporary(temp_path_);
  return true;
}

int OutputFile::child_descriptor() { return create_temporary() ? fd_ : -1; }

// Reads through the open descriptor, so it gives nothing once finish() has closed it.
std::string OutputFile::written_end(std::size_t size) const {
  return fd_ >= 0 ? file_system::read_end(fd_, size) : std::string();
}

void OutputFile::withdraw() {
  // Flushed first, so that bytes the stream still holds reach content_ and are cleared with it,
  // not added later.
  if (stream_) stream_->flush();
  discard();
  content_.clear();
  withdrawn_ = true;
  error_ = 0;  // a file of no content fails no more
}

bool OutputFile::write_all(const char* data, std::size_t size) {
  while (size > 0) {
    const long written = file_system::write_some(fd_, data, size);
    if (written <= 0) {
      // A write of 0 bytes sets no errno, and trying it again could loop without end.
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
  // Removed before it is forgotten, so that an interrupt in between still finds the path
  // remembered.
  if (!temp_path_.empty()) {
    file_system::remove_file(temp_path_);
    forget_temporary(temp_path_);
  }
  temp_path_.clear();
}

void OutputFile::placed() {
  forget_temporary(temp_path_);
  temp_path_.clear();
}

FileStatus OutputFile::finish() {
  if (withdrawn_ || (fd_ < 0 && !temp_path_.empty())) return status();  // withdrawn, or finished before
  if (stream_) stream_->flush();
  // After child_descriptor() the file is open already; with no content kept, it is just closed.
  if (create_temporary()) {
    const bool crlf = mode_ == Mode::kText && file_system::text_lines_end_with_crlf();
    bool written = true;
    if (!crlf) {
      written = write_all(content_.data(), content_.size());
    } else {
      std::size_t from = 0;
      for (std::size_t k = 0; written && k < content_.size(); ++k) {
        if (content_[k] != '\n') continue;
        // "a\nb" goes out as "a", then CR LF, and the "b" after the loop.
        written = write_all(content_.data() + from, k - from) && write_all("\r\n", 2);
        from = k + 1;
      }
      written = written && write_all(content_.data() + from, content_.size() - from);
    }
    (void)written;  // a failed write leaves its error in error_
    if (file_system::close_file(fd_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
    fd_ = -1;
  }
  content_.clear();
  content_.shrink_to_fit();
  if (error_ != 0) discard();
  return status();
}

FileStatus OutputFile::commit() { return commit_together({this}); }

}  // namespace windflow
