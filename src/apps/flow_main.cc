// windflow-flow: the power flow of a network of any size with one or more
// wind farms, on the stable branch, by the exact Newton method on a sparse
// Jacobian.  The network is windsystem.txt or a published case; the farms are
// files in windfarm.txt's format.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "apps/study_options.h"
#include "cli/exit_status.h"
#include "cli/main_wrapper.h"
#include "cli/options.h"
#include "cli/outputs.h"
#include "cli/progress_line.h"
#include "model/error.h"
#include "platform/console_output.h"
#include "platform/console_streams.h"
#include "platform/output_file.h"
#include "study/contingency_flow.h"
#include "study/flow.h"
#include "study/solving.h"
#include "study/plant_input.h"

namespace {

using namespace windflow;

// The four files (and contingencies.csv) appear together or not at all.
void write_files(const std::string& out_dir, const Plant& plant, const FlowOptions& options, const FlowStudy& study,
                 const Table* contingencies) {
  make_output_folder(out_dir);
  const std::filesystem::path dir(out_dir);
  OutputFile buses((dir / "buses.csv").string()), branches((dir / "branches.csv").string()),
      farms((dir / "farms.csv").string()), summary((dir / "summary.csv").string());
  std::optional<OutputFile> outages;
  // Row by row: the tables of a large network, all held, would outweigh
  // everything else the run keeps.
  write_csv_header(buses.stream(), buses_columns());
  for (int k = 0; k < study.net.bus_count(); ++k) write_csv_row(buses.stream(), buses_row(study, k));
  write_csv_header(branches.stream(), branches_columns());
  for (int k = 0; k < static_cast<int>(study.net.branches.size()); ++k)
    write_csv_row(branches.stream(), branches_row(study, k));
  write_csv(farms.stream(), farms_table(plant, options, study));
  write_csv(summary.stream(), flow_summary_table(study));
  std::vector<OutputFile*> files{&buses, &branches, &farms, &summary};
  if (contingencies) {
    outages.emplace((dir / "contingencies.csv").string());
    write_csv(outages->stream(), *contingencies);
    files.push_back(&*outages);
  }
  write_outputs(files, {}, std::cout, std::cerr);
}

int flow(int argc, char** argv) {
  PlantSources sources;
  FlowOptions options;
  ContingencyOptions outages;
  int jobs = 1;
  std::string out_dir = ".";
  CommandLine command_line(
      "windflow-flow",
      "Usage: windflow-flow [DIR] [--case FILE] [--farm FILE]... [--rating A|B|C] [--speed V] [--q-limits]\n"
      "                     [--out DIR] [--contingencies all|FILE] [--v-min-n1 V] [--v-max-n1 V]\n"
      "                     [--rating-n1 A|B|C] [--jobs N]",
      "The power flow of a network of any size with its wind farms, each farm's slip\n"
      "solved with the bus voltages by the exact Newton method, on the stable branch:\n"
      "the operating point reached from the network with its farms at zero power as\n"
      "their power rises to its value.  The network is DIR/windsystem.txt (DIR\n"
      "default .) or a published case; the farms are DIR/windfarm.txt or the files\n"
      "of --farm.  Prints a summary and writes buses.csv, branches.csv, farms.csv\n"
      "and summary.csv in the folder of --out (default .); with --contingencies,\n"
      "the same flow under each single outage, held to the emergency limits, in\n"
      "contingencies.csv.\n",
      exit_status_help({{kExitOk, "solved"},
                        {kExitBadInput, "bad input or options, or a file that cannot be written"},
                        {kExitNoSolution, "no operating point (the reason and how far the farms' power can rise are said)"}}));
  add_plant_options(command_line, sources);
  add_rating_option(command_line, sources.rating);
  command_line.option("--speed", "V", {"a listed wind speed in m/s for every farm, 0 or 13.5 the", "rated speed (default 17, the strongest)"},
                      "--speed needs a value", [&](const std::string& text) {
                        std::string problem;
                        if (!parse_speed_code(text, options.speed_code, problem)) command_line.usage_error(problem);
                      });
  command_line.flag("--q-limits", {"PV buses beyond their generators' reactive limits become", "PQ at the limit"},
                    [&](const std::string&) { options.q_limits = true; });
  add_out_option(command_line, out_dir);
  add_contingency_options(command_line, outages, "the flow");
  add_jobs_option(command_line, jobs, "the contingencies");
  if (!command_line.parse(argc, argv, standard_output())) return kExitOk;
  check_contingency_options(command_line, outages);

  sources.reactive_limits = options.q_limits;
  Plant plant = read_plant(sources);
  write_notes(std::cerr, plant);
  std::vector<Contingency> contingencies;
  if (!outages.list.empty()) contingencies = contingencies_of(outages, plant);
  // Without outages, whose plants are made from it, the network as written
  // is read no more: it goes before the solve (a large network's memory
  // peaks there), and the plant's own once the study holds its copy.
  if (contingencies.empty()) plant.as_written = Network();
  const LinearSolverFactory solvers = Solving().solvers;
  const FlowStudy study = solve_flow(plant, options, solvers);
  if (!study.solved) throw Error(ErrorKind::kNoSolution, plant.network_source + ": " + no_solution_reason(plant, study, solvers));
  if (contingencies.empty()) plant.net = Network();
  write_flow_summary(std::cout, plant, study);
  if (const std::string warning = flow_q_limits_warning(study); !warning.empty()) std::cerr << warning << "\n";
  if (contingencies.empty()) {
    write_files(out_dir, plant, options, study, nullptr);
    return kExitOk;
  }
  Solving solving;
  solving.jobs = jobs;
  ProgressLine progress(std::cerr);
  const std::vector<OutageFlow> rows =
      flow_under_outages(plant, options, contingencies, outages.limits, solving,
                         [&](int count, int total) { progress.count(count, total, "contingencies"); });
  progress.done();
  write_outage_flow_summary(std::cout, plant, contingencies, rows, outages.limits);
  if (const std::string warning = outage_q_limits_warning(plant, rows); !warning.empty()) std::cerr << warning << "\n";
  const Table table = outage_flow_table(plant, contingencies, rows);
  write_files(out_dir, plant, options, study, &table);
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  windflow::route_standard_streams();  // this program writes with std::cout and std::cerr
  return windflow::run_main({}, [&] { return flow(argc, argv); });
}
