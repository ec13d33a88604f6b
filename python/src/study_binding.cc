#include "study_binding.h"

#include <sstream>

#include <pybind11/stl.h>

#include "case_binding.h"
#include "errors.h"
#include "farm_binding.h"
#include "sparse/klu_solver.h"
#include "study/flow.h"
#include "study/plant_input.h"

namespace py = pybind11;

namespace windflow::python {
namespace {

// The plant the programs would read of the case and the farms, through the
// checks of read_plant: every farm at a PQ bus of the case.
Plant plant_of(const CaseData& c, const std::vector<FarmHandle>& farms) {
  if (farms.empty()) throw InputFailure("farms", -1, "a study needs at least one farm");
  Plant plant;
  plant.as_written = c.net;
  plant.network_source = c.source;
  plant.from_case = c.from_case;
  plant.notes = c.notes;
  for (const FarmHandle& farm : farms) {
    plant.farms.push_back(farm->farm);
    plant.farm_sources.push_back(farm->source);
  }
  try {
    place_plant_farms(plant);
  } catch (const Error& error) {
    // A farm of keywords has no line that gives its bus.
    std::string file, message;
    long long line = -1;
    if (split_place(error.what(), file, line, message) && line == 0) throw InputFailure(file, -1, message);
    throw;
  }
  return plant;
}

int speed_code_of(int speed) {
  int code = 0;
  std::string problem;
  if (!parse_speed_code(std::to_string(speed), code, problem))
    throw InputFailure("speed", -1, problem.substr(problem.rfind("takes", 20) == std::string::npos ? 0 : problem.rfind("takes", 20)));
  return code;
}

std::string text_of(void (*write)(std::ostream&, const FlowStudy&), const FlowStudy& study) {
  std::ostringstream out;
  write(out, study);
  return out.str();
}

// windflow-flow's four files, as their text: buses, branches, farms, summary.
py::tuple flow(const CaseHandle& c, const std::vector<FarmHandle>& farms, int speed, bool q_limits) {
  FlowOptions options;
  options.speed_code = speed_code_of(speed);
  options.q_limits = q_limits;
  std::string buses, branches, farm_rows, summary;
  {
    py::gil_scoped_release unlocked;
    if (q_limits && c->power_case) check_reactive_limits(*c->power_case);
    const Plant plant = plant_of(*c, farms);
    const LinearSolverFactory solvers = best_solvers();
    const FlowStudy study = solve_flow(plant, options, solvers);
    if (!study.solved)
      throw NoOperatingPointFailure(plant.network_source, no_solution_reason(plant, study, solvers), study.lambda_max);
    buses = text_of(write_buses_csv, study);
    branches = text_of(write_branches_csv, study);
    std::ostringstream out;
    write_farms_csv(out, plant, options, study);
    farm_rows = out.str();
    summary = text_of(write_flow_summary_csv, study);
  }
  return py::make_tuple(buses, branches, farm_rows, summary);
}

}  // namespace

void bind_studies(py::module_& m) {
  m.def("_flow", &flow, py::arg("case"), py::arg("farms"), py::arg("speed"), py::arg("q_limits"));
}

}  // namespace windflow::python
