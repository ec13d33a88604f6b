// windflow-series: a year of wind.  The network of any size with its farms,
// solved at every step of a wind series (or, for a Weibull distribution of
// the wind speed, at the nodes of a quadrature over the power curve): the
// farms' power, reactive draw, slip and bus voltage, the losses and the
// voltage range at each step, and the year's energy, losses and hours
// outside the voltage limits.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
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
#include "platform/console.h"
#include "platform/console_output.h"
#include "platform/console_streams.h"
#include "platform/gnuplot.h"
#include "platform/output_file.h"
#include "study/flow.h"
#include "study/plant_input.h"
#include "study/power_curve.h"
#include "study/series.h"
#include "study/series_plot.h"
#include "study/weibull.h"
#include "study/wind_file.h"
#include "study/wind_year.h"

namespace {

using namespace windflow;

// A progress bar on standard error, rewritten in place, once the run has
// taken longer than a moment; only on a terminal.
class ProgressBar {
 public:
  // The quiet time counts from here and not from the first step, so the object is made just before
  // the run it reports on.
  ProgressBar() : terminal_(standard_error_is_terminal()), start_(std::chrono::steady_clock::now()) {}
  // Called as the steps are solved, so it leaves early in the common case: off a terminal at once,
  // otherwise until both waits are over. The last step may fall within a wait, so the bar need not
  // reach 100% before done() wipes it.
  void operator()(std::size_t done, std::size_t total) {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < kQuiet || now - last_ < kEvery) return;
    last_ = now;
    // For 2190 of 8760 steps this is 2190 * 40 / 8760 = 10 marks and 30 dots, at 25%. A total of 0
    // gives a full bar and no division by zero. done must not exceed total: kWidth - filled is
    // unsigned and would wrap to a huge length.
    const std::size_t filled = total ? done * kWidth / total : kWidth;
    // The carriage return goes back to the start of the line and the escape sequence clears it, so
    // that a shorter text leaves nothing of a longer one behind.
    std::cerr << "\r\033[K[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] "
              << (total ? done * 100 / total : 100) << "%  step " << done << " of " << total << std::flush;
    shown_ = true;
  }
  // Writes only if a bar was drawn, so a short run, or one with its errors sent to a file, gets no
  // control characters.
  void done() {
    if (shown_) std::cerr << "\r\033[K" << std::flush;
  }

 private:
  static constexpr std::size_t kWidth = 40;
  static constexpr std::chrono::milliseconds kQuiet{300};
  static constexpr std::chrono::milliseconds kEvery{100};
  bool terminal_;
  std::chrono::steady_clock::time_point start_;
  // Stays at the clock's zero until the first bar is drawn.
  std::chrono::steady_clock::time_point last_{};
  bool shown_ = false;
};

// Splits at the first comma: 2,8.5 gives k = 2 and c = 8.5, while in 2,8,5 the second part is 8,5
// and is left to parse_decimal to judge. wind may already hold a new k when the result is false,
// so a caller must not use it then.
bool parse_weibull(const std::string& text, WeibullWind& wind) {
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  return parse_decimal(text.substr(0, comma), wind.k) && parse_decimal(text.substr(comma + 1), wind.c) &&
         wind.k > 0.0 && wind.c > 0.0;
}

// The opening of both summaries; each caller goes on with its own text, so there is no line end
// here.
std::string plant_line(const Plant& plant) {
  const std::size_t farms = plant.farms.size();
  return "windflow-series: " + plant.network_source + ", " + std::to_string(plant.net.bus_count()) + " buses, " +
         std::to_string(farms) + (farms == 1 ? " farm" : " farms");
}

// series.csv, summary.csv and the plot appear together or not at all;
// series.csv's rows are written as the steps are solved.
void run_wind(WindYear& year, const PowerCurve& curve, const WindSeries& wind, const SeriesOptions& options,
              const std::string& out_dir, const std::string& gnuplot) {
  // The folder and series.csv have to be there before the solve, unlike in run_weibull, because
  // run_series writes its rows straight into that stream.
  const Plant& plant = year.plant();
  make_output_folder(out_dir);
  const std::filesystem::path dir(out_dir);
  OutputFile series_csv((dir / "series.csv").string());
  OutputFile summary_csv((dir / "summary.csv").string());

  ProgressBar progress;
  // std::ref keeps one bar for the whole run: the call sets shown_ and last_, and done() reads
  // shown_. With a copy drawing, done() would find shown_ still false here and leave the bar on
  // the screen.
  const SeriesRun run = run_series(year, curve, wind, options, series_csv.stream(), std::ref(progress));
  // The bar goes before the summary is printed, as both may share a terminal.
  progress.done();
  const SeriesSummary& s = run.summary;
  write_csv(summary_csv.stream(), series_summary_table(s));

  std::cout << plant_line(plant) << ", " << s.steps << (s.steps == 1 ? " step" : " steps") << " of "
            << options.step_hours << " h\n";
  // The trace holds the solved steps and s.steps counts all of them: 8760 steps with 8750 in the
  // trace leave 10 without an operating point. Both are unsigned, so the trace must never be the
  // longer one.
  const std::size_t unsolved = s.steps - run.trace.P_MW.size();
  std::cout << "solved: " << run.trace.P_MW.size() << " steps (" << s.steps_from_zero_power
            << " from zero power), " << unsolved << " without an operating point\n";
  write_summary_text(std::cout, s, options);
  // Hints and warnings go to standard error, which leaves standard output with the figures alone
  // when it is redirected.
  write_energy_hints(std::cerr, s, plant, curve);
  write_reactive_limits_warning(std::cerr, s, plant);
  OutputFile svg((dir / "series.svg").string(), OutputFile::Mode::kBytes);
  const Plot plot = draw_plot(series_plot_script(run.trace, options), svg, gnuplot_program(gnuplot));
  // The plot's outcome goes along with the files, so that the commit can take account of a plot
  // that gnuplot did not draw.
  write_outputs({&series_csv, &summary_csv, &svg}, {plot}, std::cout, std::cerr);
}

// The year is solved before anything is printed or the folder made, so a failure in the solve
// leaves neither output nor files. There are no steps to list, hence no series.csv, no plot and no
// progress bar.
void run_weibull(WindYear& year, const PowerCurve& curve, const WeibullWind& wind,
                 const SeriesOptions& options, const std::string& out_dir) {
  const Plant& plant = year.plant();
  const SeriesSummary s = expected_year(year, curve, wind, options);
  std::cout << plant_line(plant) << "\nWeibull wind (k = " << wind.k << ", c = " << wind.c
            << " m/s) at every farm, the expected year of " << kHoursPerYear << " h\n";
  write_summary_text(std::cout, s, options);
  write_energy_hints(std::cerr, s, plant, curve);
  write_reactive_limits_warning(std::cerr, s, plant);
  make_output_folder(out_dir);
  OutputFile summary((std::filesystem::path(out_dir) / "summary.csv").string());
  write_csv(summary.stream(), weibull_summary_table(wind, s));
  write_outputs({&summary}, {}, std::cout, std::cerr);
}

int series(int argc, char** argv) {
  PlantSources sources;
  SeriesOptions options;
  std::string out_dir = ".";
  std::string gnuplot;
  std::string wind_path, curve_path;
  WeibullWind weibull;
  // The text as typed, kept beside the parsed numbers because weibull_hint takes both.
  std::string weibull_text;
  // step_hours_given tells a typed --step-hours 1 from the default of the same value, so that it
  // too is refused with --weibull.
  bool weibull_given = false, step_hours_given = false;
  CommandLine command_line(
      "windflow-series",
      "Usage: windflow-series [DIR] [--case FILE] [--farm FILE]... (--wind FILE.csv | --weibull K,C)\n"
      "                       [--power-curve FILE.csv] [--always-connected] [--q-limits] [--v-min V]\n"
      "                       [--v-max V] [--step-hours H] [--out DIR] [--gnuplot PATH]",
      "A year of wind: the power flow of a network of any size with its wind farms\n"
      "at every step of a wind series, each step's exact equations solved from the\n"
      "step before to the rounding and on the farms' stable branch, each farm's\n"
      "machines and capacitor disconnected where its wind gives no power.  The\n"
      "network is DIR/windsystem.txt (DIR default .) or a published case; the farms\n"
      "are DIR/windfarm.txt or the files of --farm.  Writes series.csv (every step),\n"
      "summary.csv (the energy, the losses, the hours outside the voltage limits)\n"
      "and the plot series.svg (drawn by gnuplot) in the folder of --out, the three\n"
      "files together or none (the CSV files alone where gnuplot draws no plot).\n"
      "With --weibull, the expected figures of a year of that wind, in summary.csv.\n",
      exit_status_help({{kExitOk, "done (steps without an operating point keep their rows; a plot that gnuplot did "
                                  "not draw is said)"},
                        {kExitBadInput, "bad input or options, or a file that cannot be written"},
                        {kExitNoSolution, "the network has no solution even with the farms at zero power"}}));
  add_plant_options(command_line, sources);
  command_line.option("--wind", "FILE.csv",
                      {"the wind series: a header, then per step a time label and", "a speed in m/s per farm (or one for all)"},
                      "--wind needs a file", wind_path);
  command_line.option("--weibull", "K,C",
                      {"instead of --wind: the expected year of a Weibull wind of", "shape K and scale C m/s at every farm"},
                      "--weibull needs K,C", [&](const std::string& text) {
                        if (!parse_weibull(text, weibull))
                          command_line.usage_error("--weibull takes the shape and the scale in m/s, both above 0, as "
                                                   "K,C (e.g. 2,8.5), got '" + text + "'");
                        weibull_given = true;
                        weibull_text = text;
                      });
  command_line.option("--power-curve", "FILE.csv",
                      {"the turbine's power curve, rows speed_m_s,power_kW after a", "header (default: windflow's table, cut-out 25 m/s)"},
                      "--power-curve needs a file", curve_path);
  command_line.flag("--always-connected",
                    {"machines connected at every step, drawing their magnetising", "power below cut-in and above cut-out"},
                    [&](const std::string&) { options.always_connected = true; });
  command_line.flag("--q-limits", {"PV buses beyond their generators' reactive limits become", "PQ at the limit, at every step"},
                    [&](const std::string&) { options.q_limits = true; });
  add_band_options(command_line, options.band, "bus");
  command_line.option("--step-hours", "H", {"the hours each step of --wind stands for (default 1)"},
                      "--step-hours needs a value", [&](const std::string& text) {
                        // Written as !(x > 0.0) and not x <= 0.0, so that a value that is not a
                        // number would be refused as well: each comparison with it is false.
                        if (!parse_decimal(text, options.step_hours) || !(options.step_hours > 0.0))
                          command_line.usage_error("--step-hours takes a number of hours above 0, got '" + text + "'");
                        step_hours_given = true;
                      });
  add_out_option(command_line, out_dir);
  add_gnuplot_option(command_line, gnuplot);
  if (!command_line.parse(argc, argv, standard_output())) return kExitOk;
  // True in the two wrong cases. With both given the sides are false and false, with neither they
  // are true and true; with just one they differ and the run goes on.
  if (wind_path.empty() == !weibull_given) command_line.usage_error("give either --wind FILE.csv or --weibull K,C");
  // The Weibull figures are for a fixed year of kHoursPerYear, so a step length would have no
  // effect there; it is refused rather than ignored.
  if (weibull_given && step_hours_given) command_line.usage_error("--step-hours is for --wind; --weibull gives a year");
  check_band(command_line, options.band);

  // Has to come before read_plant, as the reader looks at sources and not at options.
  sources.reactive_limits = options.q_limits;
  const Plant plant = read_plant(sources);
  write_notes(std::cerr, plant);
  const PowerCurve curve = curve_path.empty() ? default_power_curve() : read_power_curve(curve_path);
  if (weibull_given) {
    // An empty hint means there is nothing to say. It doesn't stop the run.
    const std::string hint = weibull_hint(weibull_text, weibull);
    if (!hint.empty()) std::cerr << hint << "\n";
    WindYear year(plant, options);
    run_weibull(year, curve, weibull, options, out_dir);
  } else {
    // Read after the plant, because the reader needs the number of farms to check the speed
    // columns: one for each farm, or a single one for all. It also comes before the WindYear, so a
    // bad wind file is reported before any solving.
    const WindSeries wind = read_wind_series(wind_path, static_cast<int>(plant.farms.size()));
    WindYear year(plant, options);
    run_wind(year, curve, wind, options, out_dir, gnuplot);
  }
  // Reached even when some steps have no operating point; they keep their rows and are counted in
  // the summary, and the status is still that of success.
  return kExitOk;
}

}  // namespace

// Routing comes first, since the notes, the bar and the summaries all go through std::cout and
// std::cerr.
int main(int argc, char** argv) {
  windflow::route_standard_streams();  // this program writes with std::cout and std::cerr
  return windflow::run_main({}, [&] { return series(argc, argv); });
}
