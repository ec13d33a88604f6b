#include "study/gnuplot.h"

#include "platform/output_file.h"
#include "platform/process.h"

namespace windflow {

std::string run_gnuplot(const std::string& script, const std::string& svg_path) {
  OutputFile svg(svg_path);
  if (const FileStatus created = svg.status(); !created.ok()) return svg_path + " not written: " + created.reason;
  const ChildRun run = run_with_input("gnuplot", script, svg.descriptor());
  switch (run.outcome) {
    case ChildOutcome::kDone: break;
    case ChildOutcome::kNotFound: return svg_path + " not written: " + gnuplot_not_found_message();
    case ChildOutcome::kDidNotStart:
      return svg_path + " not written: gnuplot did not start" + (run.detail.empty() ? "" : ": " + run.detail);
    case ChildOutcome::kFailed: return svg_path + " not written: gnuplot failed on the plot script";
  }
  if (const FileStatus committed = svg.commit(); !committed.ok()) return svg_path + " not written: " + committed.reason;
  return "";
}

}  // namespace windflow
