/*
 * Runs gnuplot as a child that writes straight into the output file's descriptor, then judges the
 * plot by the child's outcome and by the last bytes of the file. Every path that ends without a
 * plot goes through one lambda, which withdraws the file and words the problem. The text helpers
 * cut gnuplot's messages down to one line for the result.
 */
#include "platform/gnuplot.h"

#include <cstring>

#include "platform/file_system.h"
#include "platform/process.h"

namespace windflow {
namespace {

const char* const kSvgEnd = "</svg>";
// Enough for the closing tag and the line ends after it.
constexpr std::size_t kEndBytes = 64;

// Leading blank lines and indent are skipped, so "\n  a\nb" gives "a"; text of white space alone
// gives an empty string.
std::string first_line(const std::string& text) {
  std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return "";
  std::size_t end = text.find_first_of("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// gnuplot ends the account of a failure with its reason ("line 1: x range
// is invalid"), after the command and a caret under the fault.
std::string last_line(const std::string& text) {
  const std::size_t end = text.find_last_not_of(" \t\r\n");
  if (end == std::string::npos) return "";
  // Searching back from the last visible character passes over trailing line ends: in "a\nb\n" end
  // is 2, the break is found at 1, and the line starts at 2.
  const std::size_t start = text.find_last_of("\r\n", end);
  return first_line(text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1)));
}

bool ends_with_svg_end(std::string tail) {
  while (!tail.empty() && std::strchr(" \t\r\n", tail.back()) != nullptr) tail.pop_back();
  const std::size_t length = std::strlen(kSvgEnd);
  // The length test must come first: for a shorter tail the subtraction would wrap around and
  // compare would throw.
  return tail.size() >= length && tail.compare(tail.size() - length, length, kSvgEnd) == 0;
}

}  // namespace

std::string gnuplot_program(const std::string& requested) {
  const std::string name = requested.empty() ? "gnuplot" : requested;
  // A path is not checked here; a missing program shows up only when draw_plot runs it.
  if (name.find_first_of(file_system::path_separators()) != std::string::npos) return name;
  return find_on_path(name);
}

Plot draw_plot(const std::string& script, OutputFile& svg, const std::string& gnuplot) {
  const std::string& path = svg.path();
  // Without a plot of this run, none of an earlier one stays beside the new files.
  auto not_drawn = [&](Plot::Outcome outcome, const std::string& why) {
    svg.withdraw();
    return Plot{outcome, path + " not written: " + why, ""};
  };
  if (gnuplot.empty()) return not_drawn(Plot::Outcome::kNoGnuplot, gnuplot_not_found_message());
  const int fd = svg.child_descriptor();
  if (fd < 0) return not_drawn(Plot::Outcome::kFailed, svg.status().reason);
  const ChildRun run = run_with_input(gnuplot, script, fd);
  switch (run.outcome) {
    case ChildOutcome::kDone: break;
    case ChildOutcome::kNotFound: return not_drawn(Plot::Outcome::kNoGnuplot, gnuplot + " was not found");
    case ChildOutcome::kDidNotStart:
      return not_drawn(Plot::Outcome::kNoGnuplot,
                       gnuplot + " did not start" + (run.detail.empty() ? "" : ": " + run.detail));
    case ChildOutcome::kFailed:
      return not_drawn(Plot::Outcome::kFailed, "gnuplot failed on the plot script" +
                                                   (run.errors.empty() ? "" : ": " + last_line(run.errors)));
  }
  // The tag takes 6 of the 64 bytes, so more than 58 bytes of white space after it would count as
  // a cut-off plot.
  if (!ends_with_svg_end(svg.written_end(kEndBytes)))
    return not_drawn(Plot::Outcome::kFailed, "gnuplot's output ends before the SVG's closing tag (is the disk full?)");
  Plot drawn;
  if (!first_line(run.errors).empty()) drawn.warning = path + ": gnuplot: " + first_line(run.errors);
  return drawn;
}

}  // namespace windflow
