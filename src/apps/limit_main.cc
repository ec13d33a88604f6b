// windflow-limit: how much wind the bus can take.  The largest power the farm
// of windfarm.txt can deliver into the network of windsystem.txt (both in the
// working directory), the largest farm at the strongest wind, and the range of
// capacitor at the wind bus that keeps its voltage within limits at every
// listed wind speed; a summary on the console, summary.csv, limit.csv and the
// plot limit.svg.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "apps/study_options.h"
#include "cli/exit_status.h"
#include "cli/main_wrapper.h"
#include "cli/options.h"
#include "cli/outputs.h"
#include "cli/progress_line.h"
#include "input/token_reader.h"
#include "model/error.h"
#include "platform/console_output.h"
#include "platform/console_streams.h"
#include "platform/gnuplot.h"
#include "platform/output_file.h"
#include "study/hosting.h"
#include "study/hosting_n1.h"
#include "study/hosting_plot.h"
#include "study/limit.h"
#include "study/plant_input.h"
#include "study/plot_title.h"

namespace {

using namespace windflow;

// The buses of --buses: every PQ bus for "all", else the listed bus numbers,
// each a PQ bus of the network.
std::vector<int> buses_to_host(const Plant& plant, const std::string& text, const CommandLine& command_line) {
  // Only the exact word all is taken here; a text such as ALL goes on to the list below and is
  // refused as a bus number.
  if (text == "all") return candidate_buses(plant.net);
  // Holds positions in plant.net.buses, not the bus numbers the user typed; the hosting study and
  // the N-1 study are both given these positions.
  std::vector<int> buses;
  std::size_t from = 0;
  // The test is <= so that an empty last item is seen: in "4,7," the last comma is at 3, from
  // becomes 4, the length, and the empty item is refused. For "4,7" from goes 0, 2, 4 and the loop
  // ends after two items.
  while (from <= text.size()) {
    // Without a further comma find gives npos; min turns it into the length. Left as npos, comma +
    // 1 would wrap to 0 and the list would start again without end.
    const std::size_t comma = std::min(text.find(',', from), text.size());
    const std::string item = text.substr(from, comma - from);
    char* end = nullptr;
    const long number = std::strtol(item.c_str(), &end, 10);
    // An empty item or one with other characters after the digits gets -1, the same sign as a
    // number the network doesn't have, so that one message serves both.
    const int k = item.empty() || *end != '\0' ? -1 : plant.net.index_of(static_cast<int>(number));
    // usage_error must not return here: the next statement uses k as an index.
    if (k < 0) command_line.usage_error("--buses takes all or bus numbers of the network, got '" + item + "'");
    if (plant.net.buses[k].type != BusType::kPQ)
      command_line.usage_error("--buses: bus " + item + " is not a PQ bus; a farm can only feed a PQ bus");
    // A bus listed twice is kept twice, and so gets two rows in the map, in the order of the list.
    buses.push_back(k);
    from = comma + 1;
  }
  return buses;
}

// The order is options, plant, the farm's study, the outages if asked for, then the files. The
// summaries go to the console as soon as their study is done, while the files wait for the single
// commit at the end, so a failure in the hosting map can leave a printed summary but no files.
int limit(int argc, char** argv) {
  LimitOptions options;
  std::string out_dir = ".";
  PlantSources sources;
  std::string gnuplot;
  std::string buses_text;  // --buses: all, or a list of bus numbers
  CommandLine command_line(
      "windflow-limit",
      "Usage: windflow-limit [DIR] [--case FILE] [--farm FILE]... [--rating A|B|C] [--v-min V] [--v-max V]\n"
      "                      [--base-violations no-worse|ignore] [--q-limits] [--out DIR]\n"
      "                      [--buses all|LIST] [--contingencies all|FILE] [--v-min-n1 V] [--v-max-n1 V]\n"
      "                      [--rating-n1 A|B|C] [--jobs N] [--gnuplot PATH]",
      "How much wind the bus can take.  With windfarm.txt and windsystem.txt in DIR\n"
      "(default the working directory), or a published case and farm files, follows\n"
      "the farms' stable branch by the exact Newton method and reports the hosting\n"
      "capacity of the first farm's bus (the largest farm within the stability,\n"
      "voltage and thermal limits, the limit and the element that binds), the largest\n"
      "power the farms can deliver into the network (at the nose of their curve or\n"
      "a fold of the network), the largest number of the first farm's turbines the\n"
      "bus can carry at the strongest wind, and the capacitor at its bus that keeps\n"
      "its voltage within limits at every listed wind speed; and the Q-V curve of\n"
      "its bus at the strongest wind with its reactive margin.  Writes a summary to\n"
      "the console and summary.csv, the curves to limit.csv and qv.csv and the plot\n"
      "limit.svg (drawn by gnuplot) in the folder of --out, with the hosting map of\n"
      "--buses: every file of the run together or none (the plots left out where\n"
      "gnuplot draws none).  With --contingencies, the largest farm that stays\n"
      "within the emergency limits with any one of the outages (N-1), of the farm's\n"
      "bus and of each bus of --buses, and the outages at the farm's bus in\n"
      "contingencies.csv.\n",
      exit_status_help({{kExitOk, "done (a plot that gnuplot did not draw is said)"},
                        {kExitBadInput, "bad input or options, or a file that cannot be written"},
                        {kExitNoSolution, "no power flow solution at the farms' slip 0 (the message says why)"}}));
  add_plant_options(command_line, sources);
  add_rating_option(command_line, sources.rating);
  add_band_options(command_line, options.band, "bus");
  command_line.option("--base-violations", "RULE",
                      {"what binds a bus or branch already beyond its limit without", "the farm: no-worse (default: the farm may not make it worse)",
                       "or ignore (left out of the limits)"},
                      "--base-violations needs no-worse or ignore", [&](const std::string& text) {
                        if (text == "no-worse")
                          options.base_violations = BaseViolations::kNoWorse;
                        else if (text == "ignore")
                          options.base_violations = BaseViolations::kIgnore;
                        else
                          command_line.usage_error("--base-violations takes no-worse or ignore, got '" + text + "'");
                      });
  command_line.flag("--q-limits",
                    {"every trace with the PV buses' generators within their", "reactive limits (a bus at a limit becomes PQ there)"},
                    [&](const std::string&) { options.q_limits = true; });
  add_out_option(command_line, out_dir);
  // Kept as text, since the bus numbers can't be checked until the plant has been read;
  // buses_to_host does that afterwards.
  command_line.option("--buses", "LIST",
                      {"the hosting capacity of each PQ bus (all) or of the listed",
                       "bus numbers (e.g. 4,7,12): DIR/hosting.csv and hosting.svg"},
                      "--buses needs all or a list of buses", buses_text);
  ContingencyOptions outages;
  add_contingency_options(command_line, outages, "the hosting capacity");
  add_jobs_option(command_line, options.solving.jobs, "the study's parts, the buses and the contingencies");
  add_gnuplot_option(command_line, gnuplot);
  if (!command_line.parse(argc, argv, standard_output())) return kExitOk;
  // Checked once parsing is over, because the ends of the band can be given in either order and
  // one of them may be left at its default.
  check_band(command_line, options.band);
  check_contingency_options(command_line, outages);

  // Has to be set before read_plant, which takes its instructions from sources; setting
  // options.q_limits alone would not tell the reader.
  sources.reactive_limits = options.q_limits;
  const Plant plant = read_plant(sources);
  write_notes(std::cerr, plant);
  std::vector<int> hosting_buses;
  if (!buses_text.empty()) hosting_buses = buses_to_host(plant, buses_text, command_line);
  std::vector<Contingency> contingencies;
  // An empty list from here on means that no N-1 study was asked for; each later step on outages
  // tests it.
  if (!outages.list.empty()) contingencies = contingencies_of(outages, plant);
  ProgressLine progress(std::cerr);
  // Passed by std::ref so that the study reports to this very object: done() on the next line has
  // to end the line that was drawn, which it could not do if a copy had drawn it.
  const LimitStudy study = study_limit(plant, options, std::ref(progress));
  progress.done();
  // Thrown before the output folder is made, so a network without a solution leaves no files.
  if (!study.solved) throw Error(ErrorKind::kNoSolution, plant.network_source + ": " + study.no_solution);
  write_limit_summary(std::cout, study);

  // N-1: the farm's own bus first, then the map's others.
  N1Study n1;
  std::vector<std::size_t> map_rows;  // each bus of the map in the N-1 study
  if (!contingencies.empty()) {
    // The first farm's bus takes position 0 whether or not --buses lists it, since the N-1 summary
    // is wanted for it even without a map.
    std::vector<int> n1_buses{plant.net.index_of(plant.farms[0].bus)};
    for (int b : hosting_buses) {
      // Each bus is solved once, however often it is listed. With the farm at position 9 and the
      // map {3, 9, 5}, n1_buses becomes {9, 3, 5} and map_rows {1, 0, 2}. The row is taken before
      // push_back, which may move the vector and make the iterator invalid; for a new bus it is
      // the old size, just where push_back puts it.
      const auto at = std::find(n1_buses.begin(), n1_buses.end(), b);
      map_rows.push_back(static_cast<std::size_t>(at - n1_buses.begin()));
      if (at == n1_buses.end()) n1_buses.push_back(b);
    }
    N1Options n1_options;
    // The same hosting options as for the intact map, so that figures with and without an outage
    // can be compared.
    n1_options.hosting = hosting_options(options);
    n1_options.limits = outages.limits;
    ProgressLine n1_progress(std::cerr);
    // The count is of pairs, so its total grows with the buses times the outages; long long leaves
    // room for that.
    n1 = host_farm_n1(plant, n1_buses, contingencies, n1_options, [&](long long count, long long total) {
      n1_progress.count(count, total, "pairs of a bus and an outage");
    });
    n1_progress.done();
    write_n1_summary(std::cout, plant, n1, contingencies, outages.limits);
  }

  // The study's files and the hosting map: one set, committed once the map
  // is solved too.
  const std::filesystem::path dir(out_dir);
  make_output_folder(out_dir);
  OutputFile summary((dir / "summary.csv").string());
  // Not const: the N-1 figures are added to the same table before it is written.
  Table summary_table = limit_summary_table(study);
  if (!contingencies.empty()) add_n1_summary(summary_table, plant, n1, contingencies);
  write_csv(summary.stream(), summary_table);
  OutputFile curve((dir / "limit.csv").string());
  write_csv(curve.stream(), limit_curve_table(study));
  OutputFile qv((dir / "qv.csv").string());
  write_csv(qv.stream(), qv_table(study));
  OutputFile base((dir / "base_violations.csv").string());
  write_csv(base.stream(), base_violations_table(study));
  OutputFile svg((dir / "limit.svg").string(), OutputFile::Mode::kBytes);
  // Only the files listed here are committed. The list holds addresses, so each OutputFile has to
  // live until write_outputs at the end of the function.
  std::vector<OutputFile*> files{&summary, &curve, &qv, &base, &svg};
  std::vector<Plot> plots{
      draw_plot(limit_plot_script(study, "Limit of the farm: " + network_name(plant) + ", " + farms_text(plant)), svg,
                gnuplot_program(gnuplot))};

  // Without --q-limits, the generators the results hold beyond their limits.
  std::set<int> beyond = beyond_q_limits(study);
  // Both are made even without a map, outside the block below, because files may point to them
  // after that block has ended. Without a map they are not listed.
  OutputFile hosting_csv((dir / "hosting.csv").string());
  OutputFile hosting_svg((dir / "hosting.svg").string(), OutputFile::Mode::kBytes);
  if (!hosting_buses.empty()) {
    const HostingOptions hosting = hosting_options(options);
    std::vector<HostingBus> rows;
    // The N-1 study has already solved each of these buses with the network intact, so the map is
    // solved on its own only when there are no outages.
    if (contingencies.empty()) {
      ProgressLine host_progress(std::cerr);
      rows = host_farm(plant, hosting_buses, hosting, [&](int count, int total) {
        host_progress.count(count, total, "buses of the hosting map");
      });
      host_progress.done();
    } else {
      // Follows map_rows and so gives back the order of --buses: with {1, 0, 2} the second row of
      // the map is the farm's own bus, first in the N-1 study.
      for (std::size_t r : map_rows) rows.push_back(n1.intact[r]);
    }
    // A set, so a generator beyond its limits at several buses of the map is named once in the
    // warning.
    for (const HostingBus& row : rows) beyond.insert(row.beyond_q_limits.begin(), row.beyond_q_limits.end());
    Table hosting_rows = hosting_table(plant, rows);
    // map_rows has one entry for each row of the table, in the same order; sorting or filtering
    // the rows before this call would put the N-1 figures beside the wrong buses.
    if (!contingencies.empty()) add_n1_columns(hosting_rows, plant, n1, contingencies, map_rows);
    write_csv(hosting_csv.stream(), hosting_rows);
    plots.push_back(draw_plot(hosting_plot_script(plant, rows, &study.host), hosting_svg, gnuplot_program(gnuplot)));
    files.push_back(&hosting_csv);
    files.push_back(&hosting_svg);
  }
  OutputFile outages_csv((dir / "contingencies.csv").string());
  if (!contingencies.empty()) {
    write_csv(outages_csv.stream(), n1_contingency_table(plant, n1, contingencies));
    files.push_back(&outages_csv);
  }
  // An empty text means nothing to warn of. Without --contingencies n1 is still as it was
  // constructed. The first warning says whether its generators come from the farm's bus alone or
  // from the map as well, since beyond has gathered both.
  for (const std::string& warning : {hosting_q_limits_warning(
                                         plant.net, beyond,
                                         hosting_buses.empty() ? HostingFigures::kFarmBus : HostingFigures::kFarmBusAndMap),
                                     n1_q_limits_warning(plant.net, n1.beyond_q_limits)})
    if (!warning.empty()) std::cerr << warning << "\n";
  // The one commit of the run; every file and plot has to be in the two lists by now.
  write_outputs(files, plots, std::cout, std::cerr);
  return kExitOk;
}

}  // namespace

// Errors thrown in limit() pass through run_main, which gives the exit status, so nothing is
// caught in this program itself.
int main(int argc, char** argv) {
  windflow::route_standard_streams();  // this program writes with std::cout and std::cerr
  return windflow::run_main({}, [&] { return limit(argc, argv); });
}
