// Putting finished files in place: one, or a set that appears together.
#pragma once

#include <string>
#include <vector>

#include "platform/file_status.h"
#include "platform/output_file.h"

namespace windflow {

// Commits files of one folder so that they appear together.  Each is
// finished; then, while no other run renames files into the folder and
// interrupts wait, the file at each name is kept by a second link and the new
// one renamed over it, so that no name is ever missing and a run beside it
// sees the old set or a new one; on a failure the kept files are put back.  A
// journal beside the set names its renames until they are done: a run killed
// among them is completed by the next commit of the same set (a journal is
// followed only for this set's names and files of our own beside them).
// Temporary files of the names older than a minute (left by a killed run) are
// removed.
FileStatus commit_together(const std::vector<OutputFile*>& files);

// Replaces `path` with an empty regular file (a link there is replaced, its
// target untouched).
FileStatus replace_with_empty_file(const std::string& path);

// Creates `folder` (and its parents) where missing.
FileStatus make_folder(const std::string& folder);

}  // namespace windflow
