// The outcome of a file operation of the platform layer: nothing, or the
// first failure with the file's path and the system's account of it.
#pragma once

#include <string>

namespace windflow {

struct FileStatus {
  std::string path;
  std::string reason;  // empty when nothing failed

  bool ok() const { return reason.empty(); }
  static FileStatus success() { return {}; }
  static FileStatus failure(const std::string& path, int error);  // reason from errno
};

}  // namespace windflow
