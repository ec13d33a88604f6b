// Drawing a study's plot with gnuplot, found on the PATH.
#pragma once

#include <string>

namespace windflow {

// Runs gnuplot on the script with its output going to `svg_path`.  Returns an
// empty string on success, otherwise one line that says what went wrong and
// how to get the plot; no partial file is left.
std::string run_gnuplot(const std::string& script, const std::string& svg_path);

}  // namespace windflow
