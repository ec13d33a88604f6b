// windflow-limit: how much wind the bus can take.  The largest power the farm
// of windfarm.txt can deliver into the network of windsystem.txt (both in the
// working directory), the largest farm at the strongest wind, and the range of
// capacitor at the wind bus that keeps its voltage within limits at every
// listed wind speed; a summary on the console, summary.csv, limit.csv and the
// plot limit.svg.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>

#include "cli/exit_status.h"
#include "cli/main_wrapper.h"
#include "cli/options.h"
#include "input/token_reader.h"
#include "model/error.h"
#include "platform/console.h"
#include "study/gnuplot.h"
#include "study/limit.h"
#include "study/limit_causes.h"
#include "platform/output_file.h"
#include "study/study_files.h"
#include "study/study_input.h"

namespace {

using namespace windflow;

// A progress line, rewritten in place, once the search has taken longer than
// a moment; only on a terminal.
class ProgressLine {
 public:
  ProgressLine() : terminal_(standard_error_is_terminal()), start_(std::chrono::steady_clock::now()) {}
  void operator()(const std::string& what) {
    if (!terminal_ || std::chrono::steady_clock::now() - start_ < std::chrono::milliseconds(300)) return;
    std::cerr << "\r\033[K" << what << std::flush;
    shown_ = true;
  }
  void done() {
    if (shown_) std::cerr << "\r\033[K" << std::flush;
  }

 private:
  bool terminal_;
  std::chrono::steady_clock::time_point start_;
  bool shown_ = false;
};

int limit(int argc, char** argv) {
  LimitOptions options;
  std::string out_dir = ".";
  std::string gnuplot;
  CommandLine command_line(
      "windflow-limit", "Usage: windflow-limit [--v-min V] [--v-max V] [--out DIR] [--gnuplot PATH]",
      "How much wind the bus can take.  With windfarm.txt and windsystem.txt in the\n"
      "working directory, solves the farm's P-V curve at its bus by the exact Newton\n"
      "method and reports the largest power the farm can deliver into the network,\n"
      "the largest number of its turbines the bus can carry at the strongest wind,\n"
      "and the capacitor at the wind bus that keeps its voltage within limits at\n"
      "every listed wind speed.  Writes a summary to the console and DIR/summary.csv,\n"
      "the curve to DIR/limit.csv and the plot DIR/limit.svg (drawn by gnuplot), the\n"
      "three files together or none.\n",
      "Exit status: 0 done, 1 more than 20 buses, 2 bad input or options, or a file\n"
      "that cannot be written (a plot that gnuplot did not finish among them), 3 no\n"
      "power flow solution at the farm's slip 0 (the message says why).\n");
  auto voltage = [&](const char* option, double& value) {
    return [&command_line, option, &value](const std::string& text) {
      double v = 0.0;
      if (!parse_decimal(text, v) || !(v > 0.0))
        command_line.usage_error(std::string(option) + " takes a voltage above 0 in p.u., got '" + text + "'");
      value = v;
    };
  };
  command_line.option("--v-min", "V", {"lowest wind bus voltage allowed, p.u. (default 0.95)"},
                      "--v-min needs a value", voltage("--v-min", options.v_min));
  command_line.option("--v-max", "V", {"highest wind bus voltage allowed, p.u. (default 1.05)"},
                      "--v-max needs a value", voltage("--v-max", options.v_max));
  command_line.option("--out", "DIR", {"folder for the files (default: .); created if missing"},
                      "--out needs a folder", [&](const std::string& text) {
                        if (text.empty()) command_line.usage_error("--out needs a folder");
                        out_dir = text;
                      });
  command_line.option("--gnuplot", "PATH",
                      {"the gnuplot that draws the plot (default: gnuplot in the", "folders of the PATH, never the current folder)"},
                      "--gnuplot needs a program", [&](const std::string& text) {
                        if (text.empty()) command_line.usage_error("--gnuplot needs a program");
                        gnuplot = text;
                      });
  if (!command_line.parse(argc, argv, std::cout)) return kExitOk;
  if (!(options.v_min < options.v_max)) command_line.usage_error("--v-min must be below --v-max");

  const StudyInput input = read_study_input();
  const Network net = with_farm(input.as_written, input.farm);
  LimitStudy study;
  ProgressLine progress;
  const bool solved = study_limit(input.farm, net, options, study, std::ref(progress));
  if (!solved) {
    progress.done();
    throw Error(ErrorKind::kNoSolution, "windsystem.txt: " + no_solution_cause(input.farm, net));
  }
  explain_capacitor_limits(input.farm, net, study);
  progress.done();
  write_limit_summary(std::cout, study);

  const std::filesystem::path dir(out_dir);
  make_study_folder(out_dir);
  OutputFile summary((dir / "summary.csv").string());
  write_summary_csv(summary.stream(), study);
  OutputFile curve((dir / "limit.csv").string());
  write_limit_csv(curve.stream(), study);
  OutputFile svg((dir / "limit.svg").string(), OutputFile::Mode::kBytes);
  const Plot plot = draw_plot(limit_plot_script(study), svg, gnuplot_program(gnuplot));
  if (plot.outcome == Plot::Outcome::kFailed) throw Error(ErrorKind::kCannotWrite, plot.problem);
  commit_study_files({&summary, &curve, &svg});
  std::cout << "wrote " << summary.path() << "\nwrote " << curve.path() << "\n"
            << (plot.problem.empty() ? "wrote " + svg.path() : plot.problem) << std::endl;
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  return windflow::run_main({}, [&] { return limit(argc, argv); });
}
