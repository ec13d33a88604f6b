// windflow-sweep: the wind farm's operating curve.  Solves the network of
// windfarm.txt and windsystem.txt in the working directory at every listed
// wind speed and writes a table to the console, sweep.csv and sweep.svg.
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/main_wrapper.h"
#include "cli/options.h"
#include "input/token_reader.h"
#include "model/error.h"
#include "study/gnuplot.h"
#include "platform/output_file.h"
#include "study/study_files.h"
#include "study/study_input.h"
#include "study/sweep.h"
#include "study/sweep_plot.h"

namespace {

using namespace windflow;

bool parse_factors(const std::string& list, std::vector<double>& factors) {
  std::istringstream items(list);
  for (std::string item; std::getline(items, item, ',');) {
    double value = 0.0;
    if (!parse_decimal(item, value)) return false;
    factors.push_back(value);
  }
  return !factors.empty() && list.back() != ',';
}

int sweep(int argc, char** argv) {
  std::vector<double> factors;
  std::string out_dir = ".";
  std::string gnuplot;
  CommandLine command_line(
      "windflow-sweep", "Usage: windflow-sweep [--shunt-scale LIST] [--out DIR] [--gnuplot PATH]",
      "Solves the power flow of windsystem.txt with the wind farm of windfarm.txt\n"
      "(both in the working directory) at every listed wind speed, 5 to 21 m/s and\n"
      "the rated speed shown as 13.5 m/s, and writes a table to the console,\n"
      "DIR/sweep.csv and the plot DIR/sweep.svg (drawn by gnuplot), the two files\n"
      "together or neither.\n",
      "Exit status: 0 done (rows that did not converge say so), 1 more than 20\n"
      "buses, 2 bad input or options, or an output file that cannot be written\n"
      "(a plot that gnuplot did not finish among them).\n");
  command_line.option("--shunt-scale", "LIST",
                      {"comma-separated factors on the susceptance of the",
                       "shunts at the wind bus, one sweep each (default: the",
                       "factor in windfarm.txt), e.g. --shunt-scale 0,0.5,1"},
                      "--shunt-scale needs a value", [&](const std::string& text) {
                        if (!parse_factors(text, factors))
                          command_line.usage_error("--shunt-scale takes numbers separated by commas, got '" + text +
                                                   "'");
                      });
  command_line.option("--out", "DIR", {"folder for sweep.csv and sweep.svg (default: .);", "created if missing"},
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

  const StudyInput input = read_study_input();
  const std::vector<SweepRow> rows = sweep_wind_speeds(input.farm, input.as_written, factors);
  write_sweep_table(std::cout, rows);

  make_study_folder(out_dir);
  OutputFile csv((std::filesystem::path(out_dir) / "sweep.csv").string());
  write_sweep_csv(csv.stream(), rows);
  OutputFile svg((std::filesystem::path(out_dir) / "sweep.svg").string(), OutputFile::Mode::kBytes);
  const Plot plot = draw_plot(sweep_plot_script(rows), svg, gnuplot_program(gnuplot));
  if (plot.outcome == Plot::Outcome::kFailed) throw Error(ErrorKind::kCannotWrite, plot.problem);
  commit_study_files({&csv, &svg});
  std::cout << "wrote " << csv.path() << "\n" << (plot.problem.empty() ? "wrote " + svg.path() : plot.problem)
            << std::endl;
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  return windflow::run_main({}, [&] { return sweep(argc, argv); });
}
