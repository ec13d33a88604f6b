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
#include "platform/console_output.h"
#include "platform/console_streams.h"
#include "platform/output_file.h"
#include "platform/wrap.h"
#include "sparse/klu_solver.h"
#include "study/gnuplot.h"
#include "study/plant_input.h"
#include "study/study_files.h"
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
  VoltageBand band;
  std::string out_dir = ".";
  PlantSources sources;
  std::string gnuplot;
  CommandLine command_line(
      "windflow-sweep",
      "Usage: windflow-sweep [DIR] [--case FILE] [--farm FILE]... [--shunt-scale LIST] [--v-min V]\n"
      "                      [--v-max V] [--out DIR] [--gnuplot PATH]",
      "Solves the power flow of windsystem.txt with the wind farm of windfarm.txt\n"
      "(both in DIR, default the working directory) at every listed wind speed, 5\n"
      "to 21 m/s and the rated speed shown as 13.5 m/s, and writes a table to the\n"
      "console, sweep.csv and the plot sweep.svg (drawn by gnuplot) in the folder\n"
      "of --out, the two files together or neither.  Where windflow takes the\n"
      "network (its own format, one farm, at most 20 buses) each row is what\n"
      "windflow prints; a published case, several farms or a larger network are\n"
      "solved by the exact method on the stable branch.  A row whose farm bus\n"
      "leaves the band of --v-min and --v-max says so.\n",
      exit_status_help({{kExitOk, "done (rows without a solution say so)"},
                        {kExitBadInput, "bad input or options, or an output file that cannot be written (a plot "
                                        "that gnuplot did not finish among them)"}}));
  command_line.option("--case", "FILE", {"a MATPOWER, IEEE CDF or PSS/E RAW case instead of", "windsystem.txt"},
                      "--case needs a file", sources.case_path);
  command_line.option("--farm", "FILE", {"a farm in windfarm.txt's format; repeat for several"},
                      "--farm needs a file", sources.farm_paths);
  command_line.option("--shunt-scale", "LIST",
                      {"comma-separated factors on the susceptance of the",
                       "shunts at the wind bus, one sweep each (default: the",
                       "factor in windfarm.txt), e.g. --shunt-scale 0,0.5,1"},
                      "--shunt-scale needs a value", [&](const std::string& text) {
                        if (!parse_factors(text, factors))
                          command_line.usage_error("--shunt-scale takes numbers separated by commas, got '" + text +
                                                   "'");
                      });
  auto voltage = [&](const char* option, double& value) {
    return [&command_line, option, &value](const std::string& text) {
      double v = 0.0;
      if (!parse_decimal(text, v) || !(v > 0.0))
        command_line.usage_error(std::string(option) + " takes a voltage above 0 in p.u., got '" + text + "'");
      value = v;
    };
  };
  command_line.option("--v-min", "V", {"lowest farm bus voltage allowed, p.u. (default 0.95)"},
                      "--v-min needs a value", voltage("--v-min", band.v_min));
  command_line.option("--v-max", "V", {"highest farm bus voltage allowed, p.u. (default 1.05)"},
                      "--v-max needs a value", voltage("--v-max", band.v_max));
  command_line.option("--out", "DIR", {"folder for sweep.csv and sweep.svg (default: .);", "created if missing"},
                      "--out needs a folder", out_dir);
  command_line.option("--gnuplot", "PATH",
                      {"the gnuplot that draws the plot (default: gnuplot in the", "folders of the PATH, never the current folder)"},
                      "--gnuplot needs a program", gnuplot);
  command_line.single_positional("folder", sources.dir);
  if (!command_line.parse(argc, argv, standard_output())) return kExitOk;
  if (!(band.v_min < band.v_max)) command_line.usage_error("--v-min must be below --v-max");

  const Plant plant = read_plant(sources);
  const std::vector<SweepRow> rows = windflow_takes(plant)
                                         ? sweep_wind_speeds(plant.farms[0], plant.as_written, factors)
                                         : sweep_plant(plant, factors, best_solvers());
  write_sweep_table(std::cout, rows, band);

  make_study_folder(out_dir);
  OutputFile csv((std::filesystem::path(out_dir) / "sweep.csv").string());
  write_sweep_csv(csv.stream(), rows, band);
  OutputFile svg((std::filesystem::path(out_dir) / "sweep.svg").string(), OutputFile::Mode::kBytes);
  const Plot plot =
      draw_plot(sweep_plot_script(rows, band, sweep_plot_text(plant, factors)), svg, gnuplot_program(gnuplot));
  if (plot.outcome == Plot::Outcome::kFailed) throw Error(ErrorKind::kCannotWrite, plot.problem);
  commit_study_files({&csv, &svg});
  std::cout << "wrote " << csv.path() << "\n"
            << (plot.problem.empty() ? "wrote " + svg.path() : wrapped(plot.problem, "  ")) << std::endl;
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  windflow::route_standard_streams();  // this program writes with std::cout and std::cerr
  return windflow::run_main({}, [&] { return sweep(argc, argv); });
}
