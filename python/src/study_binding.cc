#include "study_binding.h"

#include <cmath>
#include <optional>
#include <utility>

#include <pybind11/stl.h>

#include "case_binding.h"
#include "errors.h"
#include "farm_binding.h"
#include "platform/number_text.h"
#include "study/flow.h"
#include "study/hosting.h"
#include "study/limit.h"
#include "study/plant_input.h"
#include "study/series.h"
#include "study/wind_year.h"
#include "study/solving.h"
#include "table_binding.h"
#include "wind_binding.h"

namespace py = pybind11;

namespace windflow::python {
namespace {

// As the programs' --jobs takes them.
constexpr int kMostJobs = 1024;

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

// A band of voltages as the programs' --v-min and --v-max take it.
VoltageBand band_of(double v_min, double v_max) {
  for (const auto& [name, v] : {std::pair{"v_min", v_min}, std::pair{"v_max", v_max}})
    if (!(v > 0.0) || !std::isfinite(v))
      throw InputFailure(name, -1, "takes a voltage above 0 in p.u., got " + shortest(v));
  if (!(v_min < v_max)) throw InputFailure("v_min", -1, "must be below v_max");
  return VoltageBand{v_min, v_max};
}

int jobs_of(int jobs) {
  if (jobs < 1 || jobs > kMostJobs)
    throw InputFailure("jobs", -1, "takes a number of jobs from 1 to " + std::to_string(kMostJobs) + ", got " +
                                       std::to_string(jobs));
  return jobs;
}

// windflow-flow's four files as their tables: buses, branches, farms, summary.
py::tuple flow(const CaseHandle& c, const std::vector<FarmHandle>& farms, int speed, bool q_limits) {
  FlowOptions options;
  options.speed_code = speed_code_of(speed);
  options.q_limits = q_limits;
  Table buses, branches, farm_rows, summary;
  {
    py::gil_scoped_release unlocked;
    if (q_limits && c->power_case) check_reactive_limits(*c->power_case);
    const Plant plant = plant_of(*c, farms);
    const LinearSolverFactory solvers = Solving().solvers;
    const FlowStudy study = solve_flow(plant, options, solvers);
    if (!study.solved)
      throw NoOperatingPointFailure(plant.network_source, no_solution_reason(plant, study, solvers), study.lambda_max);
    buses = buses_table(study);
    branches = branches_table(study);
    farm_rows = farms_table(plant, options, study);
    summary = flow_summary_table(study);
  }
  return py::make_tuple(std::move(buses), std::move(branches), std::move(farm_rows), std::move(summary));
}

// windflow-limit's files of the study (summary, limit, qv), `jobs` of its
// parts at once.
py::tuple limit(const CaseHandle& c, const std::vector<FarmHandle>& farms, double v_min, double v_max, int jobs) {
  LimitOptions options;
  options.band = band_of(v_min, v_max);
  options.solving.jobs = jobs_of(jobs);
  Table summary, curve, qv;
  {
    py::gil_scoped_release unlocked;
    const Plant plant = plant_of(*c, farms);
    const LimitStudy study = study_limit(plant, options);
    if (!study.solved)
      throw NoOperatingPointFailure(plant.network_source, study.no_solution, std::nan(""));
    summary = limit_summary_table(study);
    curve = limit_curve_table(study);
    qv = qv_table(study);
  }
  return py::make_tuple(std::move(summary), std::move(curve), std::move(qv));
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

// hosting.csv's table of the buses (by their numbers), `jobs` of them at
// once, as windflow-limit --buses solves them.
Table hosting(const CaseHandle& c, const std::vector<FarmHandle>& farms, const std::vector<int>& numbers,
              double v_min, double v_max, int jobs) {
  HostingOptions options;
  options.band = band_of(v_min, v_max);
  options.solving.jobs = jobs_of(jobs);
  py::gil_scoped_release unlocked;
  const Plant plant = plant_of(*c, farms);
  const std::vector<int> buses = hosting_indices(plant, numbers);
  return hosting_table(plant, host_farm(plant, buses, options));
}

// windflow-series' series.csv and summary.csv of a wind series (and a power
// curve, or windflow's own where none is given), as arrays.
py::tuple series(const CaseHandle& c, const std::vector<FarmHandle>& farms, const py::list& wind_names,
                 const py::object& wind_times, const py::list& wind_columns, const py::object& curve_columns,
                 double v_min, double v_max, double step_hours) {
  SeriesOptions options;
  options.band = band_of(v_min, v_max);
  if (!(step_hours > 0.0) || !std::isfinite(step_hours))
    throw InputFailure("step_hours", -1, "takes a number of hours above 0, got " + shortest(step_hours));
  options.step_hours = step_hours;
  const ArrayText wind = array_text("wind", wind_names, wind_times, wind_columns);
  std::optional<ArrayText> curve_text;
  if (!curve_columns.is_none())
    curve_text = array_text("power_curve", py::list(py::make_tuple("speed_m_s", "power_kW")), py::none(),
                            py::list(curve_columns));
  Table steps, summary;
  {
    py::gil_scoped_release unlocked;
    const Plant plant = plant_of(*c, farms);
    const PowerCurve curve = curve_text ? power_curve_of(*curve_text) : default_power_curve();
    const WindSeries series = wind_series_of(wind, static_cast<int>(plant.farms.size()));
    WindYear year(plant, options);
    steps.columns = series_columns(plant.farms.size());
    steps.rows.reserve(series.steps());
    const SeriesRun run =
        run_series(year, curve, series, options, [&steps](TableRow&& row) { steps.rows.push_back(std::move(row)); }, {});
    summary = series_summary_table(run.summary);
  }
  return py::make_tuple(std::move(steps), std::move(summary));
}

}  // namespace

void bind_studies(py::module_& m) {
  m.def("_flow", &flow, py::arg("case"), py::arg("farms"), py::arg("speed"), py::arg("q_limits"));
  m.def("_hosting_buses", &hosting_buses, py::arg("case"), py::arg("farms"), py::arg("buses"));
  m.def("_hosting", &hosting, py::arg("case"), py::arg("farms"), py::arg("buses"), py::arg("v_min"),
        py::arg("v_max"), py::arg("jobs"));
  m.def("_limit", &limit, py::arg("case"), py::arg("farms"), py::arg("v_min"), py::arg("v_max"), py::arg("jobs"));
  m.def("_series", &series, py::arg("case"), py::arg("farms"), py::arg("wind_names"), py::arg("wind_times"),
        py::arg("wind_columns"), py::arg("power_curve"), py::arg("v_min"), py::arg("v_max"), py::arg("step_hours"));
}

}  // namespace windflow::python
