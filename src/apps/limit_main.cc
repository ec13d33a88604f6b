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
#include "sparse/klu_solver.h"
#include "study/gnuplot.h"
#include "study/limit.h"
#include "study/plant_input.h"
#include "study/study_files.h"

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
  PlantSources sources;
  bool dir_given = false;
  CommandLine command_line(
      "windflow-limit", "Usage: windflow-limit [DIR] [--case FILE] [--farm FILE]... [--v-min V] [--v-max V] [--out DIR]",
      "How much wind the bus can take.  With windfarm.txt and windsystem.txt in DIR\n"
      "(default the working directory), or a published case and farm files, follows\n"
      "the farms' stable branch by the exact Newton method and reports the largest\n"
      "power the farms can deliver into the network (at the nose of their curve or\n"
      "a fold of the network), the largest number of the first farm's turbines the\n"
      "bus can carry at the strongest wind, and the capacitor at its bus that keeps\n"
      "its voltage within limits at every listed wind speed.  Writes a summary to\n"
      "the console and summary.csv, the curve to limit.csv and the plot limit.svg\n"
      "(drawn by gnuplot) in the folder of --out.\n",
      "Exit status: 0 done, 2 bad input or options, or a file that cannot be\n"
      "written, 3 the network has no solution even without the farm.\n");
  command_line.option("--case", "FILE", {"a MATPOWER, IEEE CDF or PSS/E RAW case instead of", "windsystem.txt"},
                      "--case needs a file", [&](const std::string& text) {
                        if (text.empty()) command_line.usage_error("--case needs a file");
                        sources.case_path = text;
                      });
  command_line.option("--farm", "FILE", {"a farm in windfarm.txt's format; repeat for several"}, "--farm needs a file",
                      [&](const std::string& text) {
                        if (text.empty()) command_line.usage_error("--farm needs a file");
                        sources.farm_paths.push_back(text);
                      });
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
  command_line.positional([&](const std::string& arg) {
    if (dir_given) command_line.usage_error("one folder only, got '" + sources.dir + "' and '" + arg + "'");
    sources.dir = arg;
    dir_given = true;
  });
  if (!command_line.parse(argc, argv, std::cout)) return kExitOk;
  if (!(options.v_min < options.v_max)) command_line.usage_error("--v-min must be below --v-max");

  const Plant plant = read_plant(sources);
  LimitStudy study;
  ProgressLine progress;
  const bool solved = study_farms_limit(plant.farms, plant.net, options, study, std::ref(progress), best_solvers());
  progress.done();
  if (!solved)
    throw Error(ErrorKind::kNoSolution,
                plant.network_source + ": the network has no power flow solution, even without the farm's power");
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
