#include "study/study_files.h"

#include "model/error.h"
#include "platform/output_file.h"

namespace windflow {

void make_study_folder(const std::string& folder) {
  const FileStatus made = make_folder(folder);
  if (!made.ok()) throw Error(ErrorKind::kCannotWrite, made.path + ": " + made.reason);
}

void write_whole_file(const std::string& path, const std::function<void(std::ostream&)>& write) {
  OutputFile file(path);
  FileStatus status = file.status();
  if (status.ok()) {
    write(file.stream());
    status = file.commit();
  }
  if (!status.ok()) throw Error(ErrorKind::kCannotWrite, path + " not written: " + status.reason);
}

}  // namespace windflow
