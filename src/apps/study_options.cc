/*
 * Registers groups of options on a CommandLine, each bound by reference to a variable of the
 * caller that is filled only when the caller runs the parse. Plain texts go straight to their
 * variable; voltages, rating letters and job counts pass through callbacks that check the text and
 * report a bad one with usage_error. Limits that concern two options are compared by check_band
 * and check_contingency_options after the parse, because the options may come in either order.
 * contingencies_of runs last, once a plant has been read, and turns the stored text into outages.
 */
#include "apps/study_options.h"

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <string>
#include <thread>

#include "input/token_reader.h"

namespace windflow {
namespace {

// A long, as strtol returns one, and small enough that the later cast to int loses nothing.
constexpr long kMostJobs = 1024;

}  // namespace

void add_plant_options(CommandLine& command_line, PlantSources& sources) {
  command_line.option("--case", "FILE",
                      {"a MATPOWER (version 2), IEEE CDF or PSS/E RAW (32-35) case", "instead of windsystem.txt"},
                      "--case needs a file", sources.case_path);
  command_line.option("--farm", "FILE",
                      {"a farm in windfarm.txt's format, its second value its bus (in",
                       "the case's numbering); repeat for several farms"},
                      "--farm needs a file", sources.farm_paths);
  command_line.single_positional("folder", sources.dir);
}

namespace {

// A voltage option's value: above 0, in p.u.
CommandLine::Take voltage(const CommandLine& command_line, const char* option, double& value) {
  // The callback runs during the parse, after this function has returned, so `command_line`,
  // `value` and the text behind `option` must live until then; callers pass string literals for
  // `option`.
  return [&command_line, option, &value](const std::string& text) {
    double v = 0.0;
    // Written as !(v > 0.0) so that a NaN is refused along with 0 and negative values; v <= 0.0
    // would let it through.
    if (!parse_decimal(text, v) || !(v > 0.0))
      command_line.usage_error(std::string(option) + " takes a voltage above 0 in p.u., got '" + text + "'");
    // Reached only with a checked value, which counts on usage_error not returning.
    value = v;
  };
}

// A rating's letter for `option`.
std::function<void(const std::string&)> rating_letter(const CommandLine& command_line, const char* option,
                                                      RatingSet& rating) {
  // Only the exact capital letter matches: "a" and "AB" are usage errors. Without the option
  // `rating` keeps what the caller put there.
  return [&command_line, option, &rating](const std::string& text) {
    if (text == "A") rating = RatingSet::kA;
    else if (text == "B") rating = RatingSet::kB;
    else if (text == "C") rating = RatingSet::kC;
    else command_line.usage_error(std::string(option) + " takes A, B or C, got '" + text + "'");
  };
}

}  // namespace

void add_band_options(CommandLine& command_line, VoltageBand& band, const std::string& whose) {
  // The lambda hides the function of the same name, and inside its own initializer the bare name
  // would mean the lambda itself, hence the qualified call.
  auto voltage = [&command_line](const char* option, double& value) { return windflow::voltage(command_line, option, value); };
  // The defaults in these help texts are words only. The value in force without the option is the
  // one already in `band`, so the two have to be changed together.
  command_line.option("--v-min", "V", {"lowest " + whose + " voltage allowed, p.u. (default 0.95)"},
                      "--v-min needs a value", voltage("--v-min", band.v_min));
  command_line.option("--v-max", "V", {"highest " + whose + " voltage allowed, p.u. (default 1.05)"},
                      "--v-max needs a value", voltage("--v-max", band.v_max));
}

void check_band(const CommandLine& command_line, const VoltageBand& band) {
  // Equal limits are refused too. One option alone can fail here, as --v-min 1.1 does against an
  // upper limit left at 1.05.
  if (!(band.v_min < band.v_max)) command_line.usage_error("--v-min must be below --v-max");
}

void add_contingency_options(CommandLine& command_line, ContingencyOptions& options, const std::string& what) {
  // The text is stored unread; a missing or malformed file shows only when contingencies_of opens
  // it.
  command_line.option("--contingencies", "all|FILE",
                      {what + " under each single outage: every branch",
                       "(all) or the rows kind,from,to,circuit of FILE (branch",
                       "or gen): DIR/contingencies.csv"},
                      "--contingencies needs all or a file", options.list);
  command_line.option("--v-min-n1", "V", {"lowest voltage allowed after an outage, p.u. (default 0.90)"},
                      "--v-min-n1 needs a value", voltage(command_line, "--v-min-n1", options.limits.band.v_min));
  command_line.option("--v-max-n1", "V", {"highest voltage allowed after an outage, p.u. (default 1.10)"},
                      "--v-max-n1 needs a value", voltage(command_line, "--v-max-n1", options.limits.band.v_max));
  command_line.option("--rating-n1", "A|B|C",
                      {"the branches' rating after an outage (default B, A where a", "branch has no B)"},
                      "--rating-n1 needs A, B or C", rating_letter(command_line, "--rating-n1", options.limits.rating));
}

void add_rating_option(CommandLine& command_line, RatingSet& rating) {
  command_line.option("--rating", "A|B|C",
                      {"the branches' rating the network is held to: A (default),", "B or C of the case (B where a branch has no C, A where no B)"},
                      "--rating needs A, B or C", rating_letter(command_line, "--rating", rating));
}

void check_contingency_options(const CommandLine& command_line, const ContingencyOptions& options) {
  if (!(options.limits.band.v_min < options.limits.band.v_max))
    command_line.usage_error("--v-min-n1 must be below --v-max-n1");
}

std::vector<Contingency> contingencies_of(const ContingencyOptions& options, const Plant& plant) {
  // The match is exact, so a file that is itself named all has to be given with a folder, as
  // ./all. An empty list would be passed on as a file name, so callers test for it first.
  if (options.list == "all") return every_branch(plant);
  return read_contingencies(options.list, plant);
}

void add_out_option(CommandLine& command_line, std::string& out_dir) {
  command_line.option("--out", "DIR", {"folder for the files (default: .); created if missing"},
                      "--out needs a folder", out_dir);
}

void add_gnuplot_option(CommandLine& command_line, std::string& gnuplot) {
  command_line.option("--gnuplot", "PATH",
                      {"the gnuplot that draws the plot (default: gnuplot in the",
                       "folders of the PATH, never the current folder)"},
                      "--gnuplot needs a program", gnuplot);
}

void add_jobs_option(CommandLine& command_line, int& jobs, const std::string& what) {
  // hardware_concurrency may return 0 where the count is unknown, which max turns into 1. Whatever
  // the caller had in `jobs` is overwritten here.
  jobs = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  command_line.option("--jobs", "N", {what + " solved at once", "(default: every core)"}, "--jobs needs a number",
                      [&command_line, &jobs](const std::string& text) {
                        char* end = nullptr;
                        const long value = std::strtol(text.c_str(), &end, 10);
                        // strtol stops at the first character it cannot use, so "8x" leaves `end`
                        // on the x and is refused. A number too large for long comes back as
                        // LONG_MAX, or LONG_MIN when negative, and fails the range test without a
                        // look at errno.
                        if (text.empty() || *end != '\0' || value < 1 || value > kMostJobs)
                          command_line.usage_error("--jobs takes a number of jobs from 1 to " +
                                                   std::to_string(kMostJobs) + ", got '" + text + "'");
                        jobs = static_cast<int>(value);
                      });
}

}  // namespace windflow
