// windflow-limit: how much wind the bus can take.  The largest power the farm
// of windfarm.txt can deliver into the network of windsystem.txt (both in the
// working directory), the largest farm at the strongest wind, and the range of
// capacitor at the wind bus that keeps its voltage within limits at every
// listed wind speed; a summary on the console, summary.csv, limit.csv and the
// plot limit.svg.
#ifdef _WIN32
#include <io.h>
// The Windows runtime spells the terminal check with an underscore and lacks STDERR_FILENO; 2 is
// the descriptor of standard error there too.
#define isatty _isatty
#define STDERR_FILENO 2
#else
#include <unistd.h>
#endif

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>

#include "input/network_file.h"
#include "input/token_reader.h"
#include "driver/companion.h"
#include "study/gnuplot.h"
#include "study/limit.h"
#include "study/study_input.h"

namespace {

using namespace windflow;

const char* const kUsage =
    "Usage: windflow-limit [--v-min V] [--v-max V] [--out DIR]\n"
    "\n"
    "How much wind the bus can take.  With windfarm.txt and windsystem.txt in the\n"
    "working directory, solves the farm's P-V curve at its bus by the exact Newton\n"
    "method and reports the largest power the farm can deliver into the network,\n"
    "the largest number of its turbines the bus can carry at the strongest wind,\n"
    "and the capacitor at the wind bus that keeps its voltage within limits at\n"
    "every listed wind speed.  Writes a summary to the console and DIR/summary.csv,\n"
    "the curve to DIR/limit.csv and the plot DIR/limit.svg (drawn by gnuplot).\n"
    "\n"
    "  --v-min V   lowest wind bus voltage allowed, p.u. (default 0.95)\n"
    "  --v-max V   highest wind bus voltage allowed, p.u. (default 1.05)\n"
    "  --out DIR   folder for the files (default: .); created if missing\n"
    "  -h, --help  this text\n"
    "\n"
    "Exit status: 0 done, 1 more than 20 buses, 2 bad input or options, or a file\n"
    "that cannot be written, 3 the network has no solution even without the farm.\n";

int usage_error(const std::string& message) {
  std::cerr << "windflow-limit: " << message << "\n" << "Try 'windflow-limit --help'." << std::endl;
  return 2;
}

// A progress line, rewritten in place, once the search has taken longer than
// a moment; only on a terminal.
class ProgressLine {
 public:
  ProgressLine() : terminal_(isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}
  void operator()(const std::string& what) {
    // Nothing is shown in the first 300 ms, nor when standard error goes to a file or a pipe,
    // which would collect the control codes.
    if (!terminal_ || std::chrono::steady_clock::now() - start_ < std::chrono::milliseconds(300)) return;
    // Back to the first column, then erase to the end of the line, so that a shorter text leaves
    // no tail of a longer one.
    std::cerr << "\r\033[K" << what << std::flush;
    shown_ = true;
  }
  // To be called before anything else is printed, which would otherwise run on from the progress
  // text; does nothing when none was shown.
  void done() {
    if (shown_) std::cerr << "\r\033[K" << std::flush;
  }

 private:
  bool terminal_;
  std::chrono::steady_clock::time_point start_;
  bool shown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  keep_going_without_console();
  LimitOptions options;
  std::string out_dir = ".";
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    std::string text;
    bool matched = false;
    for (const char* option : {"--v-min", "--v-max"}) {
      const OptionValue got = option_value(argc, argv, k, option, text);
      // Not this option: try the other name, and after both fall through to --out.
      if (got == OptionValue::kOther) continue;
      if (got == OptionValue::kMissing) return usage_error(std::string(option) + " needs a value");
      double v = 0.0;
      // Written as a negated comparison so that a NaN is refused along with 0 and negative values.
      if (!parse_decimal(text, v) || !(v > 0.0))
        return usage_error(std::string(option) + " takes a voltage above 0 in p.u., got '" + text + "'");
      (std::string(option) == "--v-min" ? options.v_min : options.v_max) = v;
      matched = true;
      break;
    }
    if (matched) continue;
    const OptionValue got = option_value(argc, argv, k, "--out", text);
    if (got == OptionValue::kOther) return usage_error("unknown argument '" + arg + "'");
    if (got == OptionValue::kMissing || text.empty()) return usage_error("--out needs a folder");
    out_dir = text;
  }
  // Checked after the loop, so the options may come in either order and one alone is held against
  // the other's default: --v-max 0.9 by itself fails against 0.95.
  if (!(options.v_min < options.v_max)) return usage_error("--v-min must be below --v-max");

  StudyInput input;
  if (const int status = load_study_input(input)) return status;
  // study_limit takes the network with the farm file's factor already applied, so this has to come
  // before it.
  scale_wind_bus_shunts(input.as_written, input.farm);
  LimitStudy study;
  ProgressLine progress;
  // Passed by reference: std::function would otherwise keep a copy, shown_ would be set in that
  // copy, and done() below would leave the last text on the line.
  const bool solved = study_limit(input.farm, input.as_written, options, study, std::ref(progress));
  progress.done();
  if (!solved) {
    std::cerr << "windsystem.txt: the network has no power flow solution, even without the farm's power" << std::endl;
    return 3;
  }
  // Printed before any file is touched, so the figures reach the console even when the folder
  // cannot be made.
  write_limit_summary(std::cout, study);

  const std::filesystem::path dir(out_dir);
  // A failure here is carried into the loop, whose first pass then skips writing, prints it and
  // returns 2.
  std::string problem = make_folder(out_dir);
  for (const auto& [name, write] :
       {std::pair<const char*, void (*)(std::ostream&, const LimitStudy&)>{"summary.csv", write_summary_csv},
        {"limit.csv", write_limit_csv}}) {
    const std::string path = (dir / name).string();
    const auto writer = write;  // a structured binding cannot be captured in C++17
    if (problem.empty()) problem = write_whole_file(path, [&](std::ostream& out) { writer(out, study); });
    if (!problem.empty()) {
      std::cerr << problem << std::endl;
      return 2;
    }
    std::cout << "wrote " << path << std::endl;
  }
  const std::string svg_path = (dir / "limit.svg").string();
  const std::string plot_problem = run_gnuplot(limit_plot_script(study), svg_path);
  // A failed plot is only reported: the summary and the CSV files are already written, and the
  // exit status stays 0.
  std::cout << (plot_problem.empty() ? "wrote " + svg_path : plot_problem) << std::endl;
  return 0;
}
