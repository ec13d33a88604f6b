#include "study_binding.h"

#include <optional>
#include <sstream>

#include <pybind11/stl.h>

#include "case_binding.h"
#include "errors.h"
#include "farm_binding.h"
#include "study/flow.h"
#include "study/hosting.h"
#include "study/plant_input.h"
#include "study/solving.h"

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

// A table as the program's CSV file holds it.
std::string text_of(const Table& table) {
  std::ostringstream out;
  write_csv(out, table);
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
    const LinearSolverFactory solvers = Solving().solvers;
    const FlowStudy study = solve_flow(plant, options, solvers);
    if (!study.solved)
      throw NoOperatingPointFailure(plant.network_source, no_solution_reason(plant, study, solvers), study.lambda_max);
    buses = text_of(buses_table(study));
    branches = text_of(branches_table(study));
    farm_rows = text_of(farms_table(plant, options, study));
    summary = text_of(flow_summary_table(study));
  }
  return py::make_tuple(buses, branches, farm_rows, summary);
}

// The buses of a hosting map by their indices: every PQ bus where no numbers
// are given, else the buses of the numbers, each checked to be a PQ bus.
std::vector<int> hosting_indices(const Plant& plant, const std::optional<std::vector<int>>& numbers) {
  if (!numbers) return candidate_buses(plant.net);
  std::vector<int> buses;
  for (std::size_t k = 0; k < numbers->size(); ++k) {
    const int number = (*numbers)[k];
    const int bus = plant.net.index_of(number);
    if (bus < 0)
      throw InputFailure("buses", static_cast<long long>(k),
                         "bus " + std::to_string(number) + " is not a bus of " + plant.network_source);
    if (plant.net.buses[bus].type != BusType::kPQ)
      throw InputFailure("buses", static_cast<long long>(k),
                         "bus " + std::to_string(number) + " is not a PQ bus; a farm can only feed a PQ bus");
    buses.push_back(bus);
  }
  return buses;
}

// The numbers of the buses of a hosting map, checked.
std::vector<int> hosting_buses(const CaseHandle& c, const std::vector<FarmHandle>& farms,
                               const std::optional<std::vector<int>>& numbers) {
  py::gil_scoped_release unlocked;
  const Plant plant = plant_of(*c, farms);
  std::vector<int> checked;
  for (int k : hosting_indices(plant, numbers)) checked.push_back(plant.net.buses[k].number);
  return checked;
}

// hosting.csv of the buses (by their numbers), `jobs` of them at once, as
// windflow-limit --buses solves them.
std::string hosting(const CaseHandle& c, const std::vector<FarmHandle>& farms, const std::vector<int>& numbers,
                    int jobs) {
  if (jobs < 1) throw InputFailure("jobs", -1, "must be at least 1, got " + std::to_string(jobs));
  py::gil_scoped_release unlocked;
  const Plant plant = plant_of(*c, farms);
  const std::vector<int> buses = hosting_indices(plant, numbers);
  HostingOptions options;
  options.solving.jobs = jobs;
  return text_of(hosting_table(plant, host_farm(plant, buses, options)));
}

}  // namespace

void bind_studies(py::module_& m) {
  m.def("_flow", &flow, py::arg("case"), py::arg("farms"), py::arg("speed"), py::arg("q_limits"));
  m.def("_hosting_buses", &hosting_buses, py::arg("case"), py::arg("farms"), py::arg("buses"));
  m.def("_hosting", &hosting, py::arg("case"), py::arg("farms"), py::arg("buses"), py::arg("jobs"));
}

}  // namespace windflow::python
