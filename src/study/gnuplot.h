// Drawing a study's plot with gnuplot.
#pragma once

#include <string>

#include "platform/output_file.h"

namespace windflow {

struct Plot {
  enum class Outcome {
    kDrawn,      // the SVG is whole in the file, to be committed with the study's other files
    kNoGnuplot,  // gnuplot is not there or did not start: the study goes on without its plot,
                 // and `svg` is withdrawn (an earlier plot goes with the commit)
    kFailed,     // gnuplot ran but its plot is not whole: a file that could not be written
  };
  Outcome outcome = Outcome::kDrawn;
  std::string problem;  // one line: what went wrong and how to get the plot
};

// Which gnuplot: `requested` as given where it names a path (it holds a
// folder separator), else the program of that name on the PATH (never the
// current folder); "gnuplot" when empty.  Empty where none is there.
std::string gnuplot_program(const std::string& requested);

// Runs gnuplot on the script with its output going to `svg`.  The plot counts
// as drawn only when gnuplot exits 0, says nothing on its standard error and
// its file ends with the SVG's closing tag: a disk that fills up while gnuplot
// writes is a failure, although gnuplot itself does not notice it.
Plot draw_plot(const std::string& script, OutputFile& svg, const std::string& gnuplot);

}  // namespace windflow
