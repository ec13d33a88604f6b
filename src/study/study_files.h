// The files a study writes: each whole or not at all.
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace windflow {

// Creates `folder` (and its parents) where missing.  Throws an Error of kind
// kCannotWrite that says why not.
void make_study_folder(const std::string& folder);

// Writes a file whole (temporary file, then rename) from what `write` puts in
// the stream.  Throws an Error of kind kCannotWrite: "path not written: why".
void write_whole_file(const std::string& path, const std::function<void(std::ostream&)>& write);

}  // namespace windflow
