// make_folder (platform/file_set.h), apart from the sets of files: the
// programs that write into folders of their own call it, and windflow, which
// writes into the working directory, links none of std::filesystem.
#include <filesystem>
#include <system_error>

#include "platform/file_set.h"
#include "platform/file_system.h"

namespace windflow {

FileStatus make_folder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error && file_system::kind_at(folder) != file_system::FileKind::kFolder)
    return {folder, "cannot create the folder: " + error.message()};
  return FileStatus::success();
}

}  // namespace windflow
