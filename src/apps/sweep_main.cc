// windflow-sweep: the wind farm's operating curve.  Solves the network of
// windfarm.txt and windsystem.txt in the working directory at every listed
// wind speed and writes a table to the console, sweep.csv and sweep.svg.
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apps/study_options.h"
#include "cli/exit_status.h"
#include "cli/main_wrapper.h"
#include "cli/options.h"
#include "cli/outputs.h"
#include "input/token_reader.h"
#include "model/error.h"
#include "platform/console_output.h"
#include "platform/console_streams.h"
#include "platform/gnuplot.h"
#include "platform/output_file.h"
#include "study/plant_input.h"
#include "study/reactive_limits.h"
#include "study/sweep.h"
#include "study/sweep_plot.h"

namespace {

using namespace windflow;

// Values are appended, so an option given twice adds up: 0,5 and then 10 make three sweeps. On
// false the items before the bad one stay in `factors`, so the caller must not go on with them.
bool parse_factors(const std::string& list, std::vector<double>& factors) {
  std::istringstream items(list);
  for (std::string item; std::getline(items, item, ',');) {
    double value = 0.0;
    if (!parse_decimal(item, value)) return false;
    factors.push_back(value);
  }
  // getline yields no item after a final comma, so "0,5," would pass as 0 and 5 without the second
  // test.
  return !factors.empty() && list.back() != ',';
}

// One line on standard error for each farm's bus whose shunts a factor of
// --shunt-scale cannot scale: every factor gives the same curve.
void warn_unscaled(std::ostream& err, const Plant& plant) {
  // A factor multiplies the susceptance that is there, and nothing times any factor stays nothing.
  for (int bus : buses_without_shunts(plant))
    err << "windflow-sweep: warning: bus " << bus << " has no shunt for --shunt-scale to scale, so every factor "
        << "gives the same curve; --cap-mvar sizes a capacitor there in Mvar\n";
}

// One line on standard error where, the limits not held, generators are
// beyond their reactive limits at some rows.
void warn_beyond_q_limits(std::ostream& err, const Plant& plant, const std::vector<SweepRow>& rows) {
  // A set names a bus once however many rows list it, and in ascending order.
  std::set<int> buses;
  int at = 0, solved = 0;
  for (const SweepRow& row : rows) {
    // The share is counted over rows with a solution: of 10 rows with 8 converged and 2 beyond a
    // limit, the text says "at 2 of the 8 operating points". That reads right only while a row
    // without a solution lists no buses.
    solved += row.converged() ? 1 : 0;
    at += row.beyond_q_limits.empty() ? 0 : 1;
    buses.insert(row.beyond_q_limits.begin(), row.beyond_q_limits.end());
  }
  if (at > 0)
    err << reactive_limits_warning(plant.net, {buses.begin(), buses.end()},
                                   "at " + std::to_string(at) + " of the " + std::to_string(solved) + " operating points")
        << "\n";
}

// The variables the options write to are declared ahead of `command_line` and live to the end of
// the run, as the callbacks hold references to them. All checks of the command line come before
// the first input file is read.
int sweep(int argc, char** argv) {
  SweepOptions options;
  VoltageBand band;
  std::string out_dir = ".";
  PlantSources sources;
  std::string gnuplot;
  CommandLine command_line(
      "windflow-sweep",
      "Usage: windflow-sweep [DIR] [--case FILE] [--farm FILE]... [--shunt-scale LIST | --cap-mvar LIST]\n"
      "                      [--q-limits] [--v-min V] [--v-max V] [--out DIR] [--gnuplot PATH]",
      "Solves the power flow of windsystem.txt with the wind farm of windfarm.txt\n"
      "(both in DIR, default the working directory) at every listed wind speed, 5\n"
      "to 21 m/s and the rated speed shown as 13.5 m/s, and writes a table to the\n"
      "console, sweep.csv and the plot sweep.svg (drawn by gnuplot) in the folder\n"
      "of --out, together (the CSV alone where gnuplot draws no plot).  Where\n"
      "windflow takes the network (its own format, one farm, at most 20 buses)\n"
      "each row is what windflow prints; a published case, several farms or a\n"
      "larger network are solved by the exact method on the stable branch.  A row\n"
      "whose farm bus leaves the band of --v-min and --v-max says so.\n",
      exit_status_help({{kExitOk, "done (rows without a solution say so, and a plot that gnuplot did not draw)"},
                        {kExitBadInput, "bad input or options, or an output file that cannot be written"}}));
  add_plant_options(command_line, sources);
  // A list of numbers, one sweep each.
  auto list = [&command_line](const std::string& option, const std::vector<std::string>& help,
                              const std::string& numbers, std::vector<double>& values) {
    // `option` and `numbers` are copied because they are parameters of `list`, gone by the time
    // the parse calls this. `values` refers to a vector inside `options`, which outlives the
    // parse.
    command_line.option(option, "LIST", help, option + " needs a value", [&, option, numbers](const std::string& text) {
      if (!parse_factors(text, values))
        command_line.usage_error(option + " takes " + numbers + " separated by commas, got '" + text + "'");
    });
  };
  list("--shunt-scale",
       {"comma-separated factors on the susceptance of the", "shunts at the wind bus, one sweep each (default: the",
        "factor in windfarm.txt), e.g. --shunt-scale 0,0.5,1"},
       "numbers", options.shunt_scales);
  list("--cap-mvar",
       {"instead of --shunt-scale: comma-separated capacitors in",
        "Mvar at 1 p.u. in place of the shunts at the wind bus,", "one sweep each, e.g. --cap-mvar 0,5,10"},
       "numbers of Mvar", options.cap_Mvar);
  command_line.flag("--q-limits", {"PV buses beyond their generators' reactive limits become", "PQ at the limit"},
                    [&](const std::string&) { options.q_limits = true; });
  add_band_options(command_line, band, "farm bus");
  add_out_option(command_line, out_dir);
  add_gnuplot_option(command_line, gnuplot);
  // A false return ends the run with success before any input is read; a bad command line takes
  // the way of usage_error instead.
  if (!command_line.parse(argc, argv, standard_output())) return kExitOk;
  check_band(command_line, band);
  // An empty vector means the option was not given, since parse_factors accepts no list without a
  // number. Both options decide the shunts at the wind bus, so they cannot be combined.
  if (!options.shunt_scales.empty() && !options.cap_Mvar.empty())
    command_line.usage_error("give --shunt-scale or --cap-mvar, not both");

  // The flag sets only `options`, so the value is copied after the parse, and before read_plant,
  // which takes it from `sources`.
  sources.reactive_limits = options.q_limits;
  const Plant plant = read_plant(sources);
  write_notes(std::cerr, plant);
  // Asked only where factors were given; the factor of windfarm.txt alone gives no warning.
  if (!options.shunt_scales.empty()) warn_unscaled(std::cerr, plant);
  const std::vector<SweepRow> rows = study_sweep(plant, options);
  // The table is printed before any output is touched, so a folder or file that cannot be written
  // does not cost the user the results.
  write_sweep_table(std::cout, rows, band);
  warn_beyond_q_limits(std::cerr, plant, rows);

  // The folder has to exist before the files in it are written.
  make_output_folder(out_dir);
  OutputFile csv((std::filesystem::path(out_dir) / "sweep.csv").string());
  write_csv(csv.stream(), sweep_table(rows, band));
  OutputFile svg((std::filesystem::path(out_dir) / "sweep.svg").string(), OutputFile::Mode::kBytes);
  const Plot plot =
      draw_plot(sweep_plot_script(rows, band, sweep_plot_text(plant, options)), svg, gnuplot_program(gnuplot));
  // Both files are handed over in one call, after the plot has been tried, with `plot` telling how
  // that went.
  write_outputs({&csv, &svg}, {plot}, std::cout, std::cerr);
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before run_main, as the notes, the table and the warnings of sweep all go through
  // these two streams.
  windflow::route_standard_streams();  // this program writes with std::cout and std::cerr
  return windflow::run_main({}, [&] { return sweep(argc, argv); });
}
