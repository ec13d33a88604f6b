// windflow-sweep: the wind farm's operating curve.  Solves the network of
// windfarm.txt and windsystem.txt in the working directory at every listed
// wind speed and writes a table to the console, sweep.csv and sweep.svg.
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/companion.h"
#include "study/gnuplot.h"
#include "study/study_input.h"
#include "study/sweep.h"
#include "study/sweep_plot.h"
#include "input/network_file.h"
#include "input/token_reader.h"

namespace {

using namespace windflow;

const char* const kUsage =
    "Usage: windflow-sweep [--shunt-scale LIST] [--out DIR]\n"
    "\n"
    "Solves the power flow of windsystem.txt with the wind farm of windfarm.txt\n"
    "(both in the working directory) at every listed wind speed, 5 to 21 m/s and\n"
    "the rated speed shown as 13.5 m/s, and writes a table to the console,\n"
    "DIR/sweep.csv and the plot DIR/sweep.svg (drawn by gnuplot).\n"
    "\n"
    "  --shunt-scale LIST  comma-separated factors on the susceptance of the\n"
    "                      shunts at the wind bus, one sweep each (default: the\n"
    "                      factor in windfarm.txt), e.g. --shunt-scale 0,0.5,1\n"
    "  --out DIR           folder for sweep.csv and sweep.svg (default: .);\n"
    "                      created if missing\n"
    "  -h, --help          this text\n"
    "\n"
    "Exit status: 0 done (rows that did not converge say so), 1 more than 20\n"
    "buses, 2 bad input or options, or an output file that cannot be written.\n";

// Appends to factors, so a repeated --shunt-scale adds its sweeps to the earlier ones: "0,0.5" and
// then "1" gives 0, 0.5 and 1. On false the items before the bad one stay in the vector, and main
// gives up the run at that point.
bool parse_factors(const std::string& list, std::vector<double>& factors) {
  std::istringstream items(list);
  for (std::string item; std::getline(items, item, ',');) {
    double value = 0.0;
    if (!parse_decimal(item, value)) return false;
    factors.push_back(value);
  }
  // getline yields no empty last item for "0.5,", so the loop alone would accept a trailing comma;
  // the last character has to be looked at.
  return !factors.empty() && list.back() != ',';
}

// Returns the exit status instead of leaving the program, so that main can write `return
// usage_error(...)` at each bad option.
int usage_error(const std::string& message) {
  std::cerr << "windflow-sweep: " << message << "\n" << "Try 'windflow-sweep --help'." << std::endl;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  keep_going_without_console();
  std::vector<double> factors;
  std::string out_dir = ".";
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    std::string text;
    OptionValue got = OptionValue::kOther;
    // Acts as soon as it is reached: a bad option before --help still ends with status 2, one
    // after it is not looked at.
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if ((got = option_value(argc, argv, k, "--shunt-scale", text)) != OptionValue::kOther) {
      if (got == OptionValue::kMissing) return usage_error("--shunt-scale needs a value");
      if (!parse_factors(text, factors)) return usage_error("--shunt-scale takes numbers separated by commas, got '" + text + "'");
    } else if ((got = option_value(argc, argv, k, "--out", text)) != OptionValue::kOther) {
      if (got == OptionValue::kMissing || text.empty()) return usage_error("--out needs a folder");
      // The last --out wins, unlike the factors, which add up.
      out_dir = text;
    } else {
      return usage_error("unknown argument '" + arg + "'");
    }
  }

  StudyInput input;
  if (const int status = load_study_input(input)) return status;
  const std::vector<SweepRow> rows = sweep_wind_speeds(input.farm, input.as_written, factors);
  // The console table comes before any work on the output folder, so the results are shown even if
  // the folder or a file then fails.
  write_sweep_table(std::cout, rows);

  const std::string folder_problem = make_folder(out_dir);
  const std::string csv_path = (std::filesystem::path(out_dir) / "sweep.csv").string();
  // A folder that could not be made takes the place of the CSV's own problem, and nothing is
  // written; the one check below then covers both.
  const std::string csv_problem =
      folder_problem.empty() ? write_whole_file(csv_path, [&rows](std::ostream& csv) { write_sweep_csv(csv, rows); })
                             : folder_problem;
  if (!csv_problem.empty()) {
    std::cerr << csv_problem << std::endl;
    return 2;
  }
  std::cout << "wrote " << csv_path << std::endl;
  const std::string svg_path = (std::filesystem::path(out_dir) / "sweep.svg").string();
  // The script gets neither title nor legends here, so it falls back to "Operating curve" and to
  // names such as "k = 0.5". A plot that fails is reported on standard output and leaves the
  // status at 0.
  const std::string problem = run_gnuplot(sweep_plot_script(rows), svg_path);
  if (problem.empty())
    std::cout << "wrote " << svg_path << std::endl;
  else
    std::cout << problem << std::endl;
  return 0;
}
