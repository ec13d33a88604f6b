// Drawing a plot with gnuplot.  A plot goes with the files of its run
// whatever gnuplot does: a plot that is not drawn is withdrawn (the set
// committed never holds a plot of an earlier run), and the other files are
// written all the same.
#pragma once

#include <string>

#include "platform/output_file.h"

namespace windflow {

struct Plot {
  enum class Outcome {
    kDrawn,      // the SVG is whole in its file, to be committed with the run's other files
    kNoGnuplot,  // gnuplot is not there or did not start: the run goes on without its plot
    kFailed,     // gnuplot ran but its plot is not whole (gnuplot failed, a disk filled up)
  };
  Outcome outcome = Outcome::kDrawn;
  std::string problem;  // not drawn: "PATH not written: why", and how to get the plot
  std::string warning;  // drawn, but gnuplot said something: "PATH: gnuplot: its first line"
};

// Which gnuplot: `requested` as given where it names a path (it holds a
// folder separator), else the program of that name on the PATH (never the
// current folder); "gnuplot" when empty.  Empty where none is there.
std::string gnuplot_program(const std::string& requested);

// Runs gnuplot on the script with its output going to `svg`.  The plot is
// drawn when gnuplot exits 0 and its file ends with the SVG's closing tag (a
// disk that fills up while gnuplot writes is a failure, although gnuplot
// itself does not notice it); what gnuplot writes on its standard error then
// (a warning) is passed on in one line.  Where the plot is not drawn, `svg`
// is withdrawn.
Plot draw_plot(const std::string& script, OutputFile& svg, const std::string& gnuplot);

}  // namespace windflow
