/*
 * Finds a gnuplot, feeds it a plot script and decides whether the SVG it wrote is whole. draw_plot
 * hands the child process the output file's descriptor, then checks in turn how the run went, what
 * came on standard error and how the file ends. The first check to fail withdraws or discards the
 * file and becomes a one-line problem for the caller. An empty program name, which gnuplot_program
 * can return, is reported before any process starts.
 */
#include "study/gnuplot.h"

#include <cstring>

#include "platform/file_system.h"
#include "platform/process.h"

namespace windflow {
namespace {

const char* const kSvgEnd = "</svg>";
// Enough for the closing tag and the line ends after it.
constexpr std::size_t kEndBytes = 64;

std::string first_line(const std::string& text) {
  std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return "";
  std::size_t end = text.find_first_of("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool ends_with_svg_end(std::string tail) {
  while (!tail.empty() && std::strchr(" \t\r\n", tail.back()) != nullptr) tail.pop_back();
  const std::size_t length = std::strlen(kSvgEnd);
  return tail.size() >= length && tail.compare(tail.size() - length, length, kSvgEnd) == 0;
}

}  // namespace

std::string gnuplot_program(const std::string& requested) {
  const std::string name = requested.empty() ? "gnuplot" : requested;
  // A path is passed on unchecked; if nothing is there, draw_plot learns it from the run as
  // kNotFound.
  if (name.find_first_of(file_system::path_separators()) != std::string::npos) return name;
  return find_on_path(name);
}

Plot draw_plot(const std::string& script, OutputFile& svg, const std::string& gnuplot) {
  const std::string& path = svg.path();
  auto failed = [&](Plot::Outcome outcome, const std::string& why) {
    // Without a plot of this run, none of an earlier one stays beside the new files.
    if (outcome == Plot::Outcome::kNoGnuplot)
      svg.withdraw();
    else
      svg.discard();
    return Plot{outcome, path + " not written: " + why};
  };
  if (gnuplot.empty()) return failed(Plot::Outcome::kNoGnuplot, gnuplot_not_found_message());
  const int fd = svg.child_descriptor();
  if (fd < 0) return failed(Plot::Outcome::kFailed, svg.status().reason);
  const ChildRun run = run_with_input(gnuplot, script, fd);
  switch (run.outcome) {
    case ChildOutcome::kDone: break;
    case ChildOutcome::kNotFound: return failed(Plot::Outcome::kNoGnuplot, gnuplot + " was not found");
    case ChildOutcome::kDidNotStart:
      return failed(Plot::Outcome::kNoGnuplot,
                    gnuplot + " did not start" + (run.detail.empty() ? "" : ": " + run.detail));
    case ChildOutcome::kFailed:
      return failed(Plot::Outcome::kFailed, "gnuplot failed on the plot script" +
                                                (run.errors.empty() ? "" : ": " + first_line(run.errors)));
  }
  // Only kDone gets past the switch, so these last two checks judge a run that otherwise counted
  // as finished.
  if (!first_line(run.errors).empty())
    return failed(Plot::Outcome::kFailed, "gnuplot reported a problem: " + first_line(run.errors));
  if (!ends_with_svg_end(svg.written_end(kEndBytes)))
    return failed(Plot::Outcome::kFailed, "gnuplot's output ends before the SVG's closing tag (is the disk full?)");
  return {};
}

}  // namespace windflow
