// The page's way into the engine: each function runs one study of
// src/study on the files the page has written into the engine's memory file
// system, exactly as the program of the same study reads them, and hands
// back one JSON object: the texts of the files the program would write, or
// the message and exit status it would stop with.
#include <emscripten/emscripten.h>

#include <cmath>
#include <exception>
#include <sstream>
#include <string>

#include "cli/exit_status.h"
#include "cli/main_wrapper.h"
#include "model/error.h"
#include "platform/csv.h"
#include "study/flow.h"
#include "import/case_model.h"
#include "import/power_case.h"
#include "model/units.h"
#include "platform/number_text.h"
#include "study/hosting.h"
#include "study/limit.h"
#include "study/plant_input.h"
#include "study/solving.h"
#include "study/sweep.h"
#include "study/voltage_band.h"
#include "windfarm/power_table.h"

// Tells the page how far a long study is: Module.onProgress(done, total)
// where the page's worker has set it.
EM_JS(void, tell_progress, (int done, int total), {
  if (Module.onProgress) Module.onProgress(done, total);
});

namespace windflow {
namespace {

// The text of the last answer, alive until the next call.
std::string answer;

std::string json_string(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          quoted += escaped;
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

// A cell as JSON has it: the integer; the figure in the text of the CSV file
// (its digits), null where it is no number; the text; null where empty.
std::string json_cell(const Cell& cell) {
  switch (cell.kind()) {
    case Cell::Kind::kInteger: return std::to_string(cell.integer());
    case Cell::Kind::kNumber: return std::isfinite(cell.number()) ? cell.csv() : "null";
    case Cell::Kind::kText: return json_string(cell.text());
    case Cell::Kind::kEmpty: break;
  }
  return "null";
}

// {"columns": [...], "rows": [[...], ...]}
std::string json_table(const Table& table) {
  std::string json = "{\"columns\":[";
  for (std::size_t k = 0; k < table.columns.size(); ++k) json += (k ? "," : "") + json_string(table.columns[k]);
  json += "],\"rows\":[";
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    json += r ? ",[" : "[";
    for (std::size_t k = 0; k < table.rows[r].size(); ++k) json += (k ? "," : "") + json_cell(table.rows[r][k]);
    json += "]";
  }
  return json + "]}";
}

// What a study hands back: the files the program writes, by name, each as
// its text and as its table, and what the program writes to standard error
// on the way (the case's notes).
struct Outputs {
  std::string files;
  std::string tables;
  std::string notes;
  void file(const char* name, const Table& table) {
    std::ostringstream csv;
    write_csv(csv, table);
    files += (files.empty() ? "" : ",") + json_string(name) + ":" + json_string(csv.str());
    tables += (tables.empty() ? "" : ",") + json_string(name) + ":" + json_table(table);
  }
  void notes_of(const Plant& plant) {
    std::ostringstream lines;
    write_notes(lines, plant);
    notes += lines.str();
  }
};

// {"status": 0, "files": {NAME: TEXT, ...}, "tables": {NAME: TABLE, ...},
// "notes": TEXT} from the study, or the exit status and the message the
// program stops with.
template <class Study>
const char* answer_of(Study&& study) {
  Outputs out;
  try {
    study(out);
    answer = "{\"status\":0,\"files\":{" + out.files + "},\"tables\":{" + out.tables + "},\"notes\":" +
             json_string(out.notes) + "}";
  } catch (...) {
    const Failure failure = current_failure({});
    answer = "{\"status\":" + std::to_string(failure.status) + ",\"message\":" + json_string(failure.message) +
             ",\"notes\":" + json_string(out.notes) + "}";
  }
  return answer.c_str();
}

PlantSources sources_of(const char* case_path, const char* farm_path) {
  PlantSources sources;
  sources.case_path = case_path;
  if (*farm_path) sources.farm_paths.push_back(farm_path);
  return sources;
}

}  // namespace
}  // namespace windflow

using namespace windflow;

extern "C" {

// windflow-flow in the working folder, with --case CASE (none where empty),
// --farm FARM (windfarm.txt where empty) and --speed SPEED_CODE, or at any
// SPEED in m/s on the power curve where it is a number: the files buses.csv,
// branches.csv, farms.csv and summary.csv.
EMSCRIPTEN_KEEPALIVE const char* windflow_flow(const char* case_path, const char* farm_path, int speed_code,
                                               double speed) {
  return answer_of([&](Outputs& out) {
    const Plant plant = read_plant(sources_of(case_path, farm_path));
    out.notes_of(plant);
    FlowOptions options;
    options.speed_code = speed_code;
    options.speed = speed;
    const LinearSolverFactory solvers = Solving().solvers;
    const FlowStudy study = solve_flow(plant, options, solvers);
    if (!study.solved)
      throw Error(ErrorKind::kNoSolution, plant.network_source + ": " + no_solution_reason(plant, study, solvers));
    out.file("buses.csv", buses_table(study));
    out.file("branches.csv", branches_table(study));
    out.file("farms.csv", farms_table(plant, options, study));
    out.file("summary.csv", flow_summary_table(study));
  });
}

// windflow-sweep's table over the listed speeds, as sweep.csv.
EMSCRIPTEN_KEEPALIVE const char* windflow_sweep(const char* case_path, const char* farm_path) {
  return answer_of([&](Outputs& out) {
    const Plant plant = read_plant(sources_of(case_path, farm_path));
    out.notes_of(plant);
    out.file("sweep.csv", sweep_table(study_sweep(plant, {})));
  });
}

// The buses a farm may feed, the network's PQ buses, as "bus,name" rows of
// candidates.csv: of the case alone, or of windsystem.txt read with the farm
// of windfarm.txt (whose bus the reader checks).
EMSCRIPTEN_KEEPALIVE const char* windflow_candidates(const char* case_path, const char* farm_path) {
  return answer_of([&](Outputs& out) {
    const Network net = *case_path ? network_of_case(read_power_case_file(case_path))
                                   : read_plant(sources_of(case_path, farm_path)).net;
    Table candidates{{"bus", "name"}, {}};
    for (const int k : candidate_buses(net))
      candidates.rows.push_back({Cell::integer(net.buses[k].number),
                                 net.names.empty() ? Cell() : Cell::text(net.names[k])});
    out.file("candidates.csv", candidates);
  });
}

// windflow-limit's P-V curve of the first farm's bus alone, as limit.csv:
// its last stable row is the nose.
EMSCRIPTEN_KEEPALIVE const char* windflow_curve(const char* case_path, const char* farm_path) {
  return answer_of([&](Outputs& out) {
    const Plant plant = read_plant(sources_of(case_path, farm_path));
    out.notes_of(plant);
    const LimitStudy study = study_curve(plant, {});
    if (!study.solved) throw Error(ErrorKind::kNoSolution, plant.network_source + ": " + study.no_solution);
    out.file("limit.csv", limit_curve_table(study));
  });
}

// windflow-limit --buses BUS, BUS the first farm's: summary.csv, limit.csv,
// qv.csv and hosting.csv.
EMSCRIPTEN_KEEPALIVE const char* windflow_limit(const char* case_path, const char* farm_path) {
  return answer_of([&](Outputs& out) {
    const Plant plant = read_plant(sources_of(case_path, farm_path));
    out.notes_of(plant);
    const LimitStudy study = study_limit(plant, {});
    if (!study.solved) throw Error(ErrorKind::kNoSolution, plant.network_source + ": " + study.no_solution);
    out.file("summary.csv", limit_summary_table(study));
    out.file("limit.csv", limit_curve_table(study));
    out.file("qv.csv", qv_table(study));
    // And its bus's hosting capacity, N_host and what binds it, as
    // windflow-limit --buses BUS writes it.
    const int bus = plant.net.index_of(plant.farms[0].bus);
    out.file("hosting.csv", hosting_table(plant, host_farm(plant, {bus}, {})));
  });
}

// windflow-limit --buses all: the hosting capacity of every PQ bus, as
// hosting.csv, telling the page of each bus done.
EMSCRIPTEN_KEEPALIVE const char* windflow_hosting(const char* case_path, const char* farm_path) {
  return answer_of([&](Outputs& out) {
    const Plant plant = read_plant(sources_of(case_path, farm_path));
    out.notes_of(plant);
    const std::vector<HostingBus> rows = host_farm(plant, candidate_buses(plant.net), {}, tell_progress);
    out.file("hosting.csv", hosting_table(plant, rows));
  });
}

// What the page shows beside the studies: the listed wind speeds (speeds.csv,
// the code windflow takes and the speed in m/s) and the base of the per-unit
// figures with the voltage band the studies take by default (constants.csv).
EMSCRIPTEN_KEEPALIVE const char* windflow_constants() {
  return answer_of([&](Outputs& out) {
    Table speeds{{"speed_code", "speed_m_s", "turbine_kW"}, {}};
    for (const TurbinePower& entry : kPowerTable)
      speeds.rows.push_back({Cell::integer(entry.speed), Cell::number(shown_speed(entry.speed)),
                             Cell::number(entry.per_unit * kBaseMVA * 1000.0)});
    out.file("speeds.csv", speeds);
    const VoltageBand band;
    out.file("constants.csv", Table{{"quantity", "value"},
                                    {{Cell::text("base_MVA"), Cell::number(kBaseMVA)},
                                     {Cell::text("v_min"), Cell::number(band.v_min)},
                                     {Cell::text("v_max"), Cell::number(band.v_max)}}});
  });
}

}  // extern "C"
