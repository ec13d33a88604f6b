// The files one run writes: their folder made, the set committed together
// (platform/file_set.h), and the console told what was written.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/gnuplot.h"
#include "platform/output_file.h"

namespace windflow {

// Creates `folder` (and its parents) where missing.  Throws the Error of
// kind kCannotWrite that says why not.
void make_output_folder(const std::string& folder);

// Commits the files together.  Throws the Error of kind kCannotWrite "path
// not written: why"; nothing is replaced then.
void commit_outputs(const std::vector<OutputFile*>& files);

// Commits a run's files, each plot's SVG among them as draw_plot left it
// (drawn, or withdrawn: the files are written whatever the plot did), and
// tells what was written: "wrote A, B and C" on `out`; a plot without
// gnuplot and how to get it, on `out` too; a plot that failed and a warning
// of gnuplot one line each on `err`.  Lines are broken for the console.
// Throws as commit_outputs().
void write_outputs(const std::vector<OutputFile*>& files, const std::vector<Plot>& plots, std::ostream& out,
                   std::ostream& err);

}  // namespace windflow
