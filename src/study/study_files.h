// The files a study writes: together, each whole, or none.
#pragma once

#include <string>
#include <vector>

#include "platform/output_file.h"

namespace windflow {

// Creates `folder` (and its parents) where missing.  Throws an Error of kind
// kCannotWrite that says why not.
void make_study_folder(const std::string& folder);

// Commits a study's files together (platform/file_set.h).  Throws an Error
// of kind kCannotWrite: "path not written: why"; nothing is replaced then.
void commit_study_files(const std::vector<OutputFile*>& files);

}  // namespace windflow
