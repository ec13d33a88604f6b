/*
 * Turns the FileStatus returned by the platform's file calls into an exception, so that a failure
 * carries its path and reason up to the study's caller.
 */
#include "study/study_files.h"

#include "model/error.h"
#include "platform/file_set.h"

namespace windflow {

void make_study_folder(const std::string& folder) {
  const FileStatus made = make_folder(folder);
  if (!made.ok()) throw Error(ErrorKind::kCannotWrite, made.path + ": " + made.reason);
}

void commit_study_files(const std::vector<OutputFile*>& files) {
  const FileStatus committed = commit_together(files);
  if (!committed.ok()) throw Error(ErrorKind::kCannotWrite, committed.path + " not written: " + committed.reason);
}

}  // namespace windflow
