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
  CommandLine command_line(
      "windflow-limit", "Usage: windflow-limit [--v-min V] [--v-max V] [--out DIR]",
      "How much wind the bus can take.  With windfarm.txt and windsystem.txt in the\n"
      "working directory, solves the farm's P-V curve at its bus by the exact Newton\n"
      "method and reports the largest power the farm can deliver into the network,\n"
      "the largest number of its turbines the bus can carry at the strongest wind,\n"
      "and the capacitor at the wind bus that keeps its voltage within limits at\n"
      "every listed wind speed.  Writes a summary to the console and DIR/summary.csv,\n"
      "the curve to DIR/limit.csv and the plot DIR/limit.svg (drawn by gnuplot).\n",
      "Exit status: 0 done, 1 more than 20 buses, 2 bad input or options, or a file\n"
      "that cannot be written, 3 the network has no solution even without the farm.\n");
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
  if (!command_line.parse(argc, argv, std::cout)) return kExitOk;
  if (!(options.v_min < options.v_max)) command_line.usage_error("--v-min must be below --v-max");

  const StudyInput input = read_study_input();
  const Network net = with_farm(input.as_written, input.farm);
  LimitStudy study;
  ProgressLine progress;
  const bool solved = study_limit(input.farm, net, options, study, std::ref(progress));
  progress.done();
  if (!solved)
    throw Error(ErrorKind::kNoSolution,
                "windsystem.txt: the network has no power flow solution, even without the farm's power");
  write_limit_summary(std::cout, study);

  const std::filesystem::path dir(out_dir);
  make_study_folder(out_dir);
  for (const auto& [name, write] :
       {std::pair<const char*, void (*)(std::ostream&, const LimitStudy&)>{"summary.csv", write_summary_csv},
        {"limit.csv", write_limit_csv}}) {
    const std::string path = (dir / name).string();
    const auto writer = write;  // a structured binding cannot be captured in C++17
    write_whole_file(path, [&](std::ostream& out) { writer(out, study); });
    std::cout << "wrote " << path << std::endl;
  }
  const std::string svg_path = (dir / "limit.svg").string();
  const std::string plot_problem = run_gnuplot(limit_plot_script(study), svg_path);
  std::cout << (plot_problem.empty() ? "wrote " + svg_path : plot_problem) << std::endl;
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  return windflow::run_main({}, [&] { return limit(argc, argv); });
}
