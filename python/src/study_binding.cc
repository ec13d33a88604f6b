#include "study_binding.h"

#include <cmath>
#include <optional>
#include <set>
#include <utility>

#include <pybind11/stl.h>

#include "case_binding.h"
#include "contingency_binding.h"
#include "errors.h"
#include "farm_binding.h"
#include "notice_binding.h"
#include "platform/number_text.h"
#include "study/contingency_flow.h"
#include "study/flow.h"
#include "study/hosting.h"
#include "study/hosting_n1.h"
#include "study/limit.h"
#include "study/plant_input.h"
#include "study/series.h"
#include "study/solving.h"
#include "study/weibull.h"
#include "study/wind_year.h"
#include "study_inputs.h"
#include "table_binding.h"
#include "wind_binding.h"

namespace py = pybind11;

namespace windflow::python {
namespace {

// The PV buses (indices) beyond their reactive limits at any of the rows' figures.
std::vector<int> beyond_q_limits(const std::vector<HostingBus>& rows) {
  std::set<int> beyond;
  for (const HostingBus& row : rows) beyond.insert(row.beyond_q_limits.begin(), row.beyond_q_limits.end());
  return {beyond.begin(), beyond.end()};
}

// What windflow-series writes on standard error after a year: the hints of
// farms without energy, the warning of generators beyond their limits.
std::vector<std::string> series_notices(const SeriesSummary& summary, const Plant& plant, const PowerCurve& curve) {
  return lines_written([&](std::ostream& err) {
    write_energy_hints(err, summary, plant, curve);
    write_reactive_limits_warning(err, summary, plant);
  });
}

int speed_code_of(int speed) {
  int code = 0;
  std::string problem;
  if (!parse_speed_code(std::to_string(speed), code, problem))
    throw InputFailure("speed", -1, problem.substr(problem.rfind("takes", 20) == std::string::npos ? 0 : problem.rfind("takes", 20)));
  return code;
}

// The list's contingencies `first` to `first + count`, each checked to be
// an element of the plant (a list made of another case would name others).
std::vector<Contingency> contingencies_in(const Plant& plant, const ContingencyList& all, std::size_t first,
                                          std::size_t count) {
  if (first > all.list.size() || count > all.list.size() - first)
    throw std::out_of_range("contingencies beyond the list's end");
  std::vector<Contingency> part(all.list.begin() + static_cast<std::ptrdiff_t>(first),
                                all.list.begin() + static_cast<std::ptrdiff_t>(first + count));
  for (const Contingency& c : part) {
    const std::size_t elements = c.kind == OutageKind::kBranch ? plant.net.branches.size() : plant.generators.size();
    if (c.element < 0 || static_cast<std::size_t>(c.element) >= elements)
      throw std::invalid_argument("the contingencies are not those of this case");
  }
  return part;
}

// windflow-flow's four files as their tables: buses, branches, farms,
// summary; with contingencies, contingencies.csv's too (else None); then the
// warnings the program writes after the flow.
py::tuple flow(const CaseHandle& c, const std::vector<FarmHandle>& farms, int speed, bool q_limits,
               const std::string& rating, const ContingencyList* contingencies, double v_min_n1, double v_max_n1,
               const std::string& rating_n1, int jobs) {
  FlowOptions options;
  options.speed_code = speed_code_of(speed);
  options.q_limits = q_limits;
  const RatingSet rated = rating_of(rating, "rating");
  const EmergencyLimits limits = emergency_limits_of(v_min_n1, v_max_n1, rating_n1);
  Solving solving;
  solving.jobs = jobs_of(jobs);
  Table buses, branches, farm_rows, summary;
  std::optional<Table> outages;
  std::vector<std::string> warnings;
  {
    py::gil_scoped_release unlocked;
    const std::shared_ptr<const Plant> held = plant_of(*c, farms, rated, q_limits);
    const Plant& plant = *held;
    const LinearSolverFactory solvers = Solving().solvers;
    const FlowStudy study = solve_flow(plant, options, solvers);
    if (!study.solved)
      throw NoOperatingPointFailure(plant.network_source, no_solution_reason(plant, study, solvers), study.lambda_max);
    buses = buses_table(study);
    branches = branches_table(study);
    farm_rows = farms_table(plant, options, study);
    summary = flow_summary_table(study);
    if (std::string warning = flow_q_limits_warning(study); !warning.empty()) warnings.push_back(std::move(warning));
    if (contingencies) {
      const std::vector<Contingency> list = contingencies_in(plant, *contingencies, 0, contingencies->list.size());
      const std::vector<OutageFlow> rows = flow_under_outages(plant, options, list, limits, solving);
      outages = outage_flow_table(plant, list, rows);
      if (std::string warning = outage_q_limits_warning(plant, rows); !warning.empty())
        warnings.push_back(std::move(warning));
    }
  }
  return py::make_tuple(std::move(buses), std::move(branches), std::move(farm_rows), std::move(summary),
                        outages ? py::cast(std::move(*outages)) : py::none(), std::move(warnings));
}

// windflow-limit's files of the study (summary, limit, qv, base_violations);
// with contingencies the N-1 hosting capacity of the farm's bus in the
// summary, and contingencies.csv (else None); then the warnings the program
// writes after the study.
py::tuple limit(const CaseHandle& c, const std::vector<FarmHandle>& farms, double v_min, double v_max,
                const std::string& rating, const std::string& base_violations, bool q_limits, int jobs,
                const ContingencyList* contingencies, double v_min_n1, double v_max_n1, const std::string& rating_n1) {
  LimitOptions options;
  const HostingOptions hosting = hosting_options_of(v_min, v_max, base_violations, q_limits, jobs);
  options.band = hosting.band;
  options.base_violations = hosting.base_violations;
  options.q_limits = hosting.q_limits;
  options.solving = hosting.solving;
  const RatingSet rated = rating_of(rating, "rating");
  N1Options n1_options{hosting, emergency_limits_of(v_min_n1, v_max_n1, rating_n1)};
  Table summary, curve, qv, base;
  std::optional<Table> outages;
  std::vector<std::string> warnings;
  std::vector<int> beyond_n1;
  {
    py::gil_scoped_release unlocked;
    const std::shared_ptr<const Plant> held = plant_of(*c, farms, rated, q_limits);
    const Plant& plant = *held;
    const LimitStudy study = study_limit(plant, options);
    if (!study.solved)
      throw NoOperatingPointFailure(plant.network_source, study.no_solution, std::nan(""));
    summary = limit_summary_table(study);
    curve = limit_curve_table(study);
    qv = qv_table(study);
    base = base_violations_table(study);
    if (contingencies) {
      const std::vector<Contingency> list = contingencies_in(plant, *contingencies, 0, contingencies->list.size());
      const N1Study n1 = host_farm_n1(plant, {plant.net.index_of(plant.farms[0].bus)}, list, n1_options);
      add_n1_summary(summary, plant, n1, list);
      outages = n1_contingency_table(plant, n1, list);
      beyond_n1 = n1.beyond_q_limits;
    }
    for (const std::string& warning :
         {hosting_q_limits_warning(plant.net, beyond_q_limits(study), HostingFigures::kFarmBus), n1_q_limits_warning(plant.net, beyond_n1)})
      if (!warning.empty()) warnings.push_back(warning);
  }
  return py::make_tuple(std::move(summary), std::move(curve), std::move(qv), std::move(base),
                        outages ? py::cast(std::move(*outages)) : py::none(), std::move(warnings));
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
  const std::shared_ptr<const Plant> held = plant_of(*c, farms);
  const Plant& plant = *held;
  std::vector<int> checked;
  for (int k : hosting_indices(plant, numbers)) checked.push_back(plant.net.buses[k].number);
  return checked;
}

// hosting.csv's table of the buses (by their numbers), `jobs` of them at
// once, as windflow-limit --buses solves them; and the PV buses (indices)
// beyond their reactive limits at the rows' figures.
std::pair<Table, std::vector<int>> hosting(const CaseHandle& c, const std::vector<FarmHandle>& farms, const std::vector<int>& numbers,
              double v_min, double v_max, const std::string& rating, const std::string& base_violations,
              bool q_limits, int jobs) {
  const HostingOptions options = hosting_options_of(v_min, v_max, base_violations, q_limits, jobs);
  const RatingSet rated = rating_of(rating, "rating");
  py::gil_scoped_release unlocked;
  const std::shared_ptr<const Plant> held = plant_of(*c, farms, rated, q_limits);
  const Plant& plant = *held;
  const std::vector<int> buses = hosting_indices(plant, numbers);
  const std::vector<HostingBus> rows = host_farm(plant, buses, options);
  return {hosting_table(plant, rows), beyond_q_limits(rows)};
}

// hosting.csv with the N-1 columns, as windflow-limit --buses --contingencies
// writes it, of the list's contingencies `first` to `first + count`; and for
// each row what decides it among such parts of one list: (N_host_n1, the
// contingency that gives it, -1 the intact network), None for a bus without
// an operating point.  The smallest pair is the whole list's row: the
// smaller N_host, at the same the intact network, else the contingency
// first in the list.  Then the PV buses (indices) beyond their reactive
// limits at the intact rows' figures, and at the N_host of outages that bind.
N1Options n1_options_of(double v_min, double v_max, const std::string& base_violations, bool q_limits,
                        double v_min_n1, double v_max_n1, const std::string& rating_n1, int jobs) {
  N1Options options{hosting_options_of(v_min, v_max, base_violations, q_limits, jobs),
                    emergency_limits_of(v_min_n1, v_max_n1, rating_n1)};
  // A bus's figures those of the whole map's, whatever part it is solved in.
  options.hosting.lone_bus_solved_by_trace = false;
  return options;
}

// The intact part of an N-1 map, kept by a cluster's worker for the tasks
// of its groups of outages: the plant it was found on, the buses, their rows.
struct IntactMap {
  std::shared_ptr<const Plant> plant;
  std::vector<int> buses;
  N1Intact intact;
};

std::shared_ptr<IntactMap> hosting_n1_intact(const CaseHandle& c, const std::vector<FarmHandle>& farms,
                                             const std::vector<int>& numbers, double v_min, double v_max,
                                             const std::string& rating, const std::string& base_violations,
                                             bool q_limits, double v_min_n1, double v_max_n1,
                                             const std::string& rating_n1) {
  const N1Options options = n1_options_of(v_min, v_max, base_violations, q_limits, v_min_n1, v_max_n1, rating_n1, 1);
  const RatingSet rated = rating_of(rating, "rating");
  py::gil_scoped_release unlocked;
  auto map = std::make_shared<IntactMap>();
  map->plant = plant_of(*c, farms, rated, q_limits);
  map->buses = hosting_indices(*map->plant, numbers);
  map->intact = host_farm_intact(*map->plant, map->buses, options);
  return map;
}

py::tuple hosting_n1(const CaseHandle& c, const std::vector<FarmHandle>& farms, const std::vector<int>& numbers,
                     const ContingencyList& contingencies, std::size_t first, std::size_t count, double v_min,
                     double v_max, const std::string& rating, const std::string& base_violations, bool q_limits,
                     double v_min_n1, double v_max_n1, const std::string& rating_n1, int jobs,
                     const IntactMap* intact) {
  const N1Options options = n1_options_of(v_min, v_max, base_violations, q_limits, v_min_n1, v_max_n1, rating_n1, jobs);
  const RatingSet rated = rating_of(rating, "rating");
  Table table;
  std::vector<std::optional<std::pair<int, long long>>> keys;
  std::vector<int> beyond, beyond_n1;
  {
    py::gil_scoped_release unlocked;
    const std::shared_ptr<const Plant> held = intact ? intact->plant : plant_of(*c, farms, rated, q_limits);
    const Plant& plant = *held;
    const std::vector<int> buses = intact ? intact->buses : hosting_indices(plant, numbers);
    const std::vector<Contingency> list = contingencies_in(plant, contingencies, first, count);
    const N1Study study = intact ? host_farm_n1(plant, intact->intact, buses, list, options)
                                 : host_farm_n1(plant, buses, list, options);
    std::vector<std::size_t> of_row(buses.size());
    for (std::size_t r = 0; r < of_row.size(); ++r) of_row[r] = r;
    table = hosting_table(plant, study.intact);
    add_n1_columns(table, plant, study, list, of_row);
    for (std::size_t r = 0; r < buses.size(); ++r) {
      const N1Bus& bus = study.buses[r];
      if (!study.intact[r].solved) keys.emplace_back();
      else keys.emplace_back(std::pair{bus.N_host, bus.contingency < 0 ? -1LL : static_cast<long long>(first) + bus.contingency});
    }
    beyond = beyond_q_limits(study.intact);
    beyond_n1 = study.beyond_q_limits;
  }
  return py::make_tuple(std::move(table), keys, std::move(beyond), std::move(beyond_n1));
}

// windflow-series' series.csv and summary.csv of a wind series (and a power
// curve, or windflow's own where none is given), as arrays; then the hints
// and warnings the program writes after the series.
py::tuple series(const CaseHandle& c, const std::vector<FarmHandle>& farms, const py::list& wind_names,
                 const py::object& wind_times, const py::list& wind_columns, const py::object& curve_columns,
                 double v_min, double v_max, double step_hours, bool q_limits, bool always_connected) {
  SeriesOptions options;
  options.band = band_of(v_min, v_max);
  if (!(step_hours > 0.0) || !std::isfinite(step_hours))
    throw InputFailure("step_hours", -1, "takes a number of hours above 0, got " + shortest(step_hours));
  options.step_hours = step_hours;
  options.q_limits = q_limits;
  options.always_connected = always_connected;
  const ArrayText wind = array_text("wind", wind_names, wind_times, wind_columns);
  std::optional<ArrayText> curve_text;
  if (!curve_columns.is_none())
    curve_text = array_text("power_curve", py::list(py::make_tuple("speed_m_s", "power_kW")), py::none(),
                            py::list(curve_columns));
  Table steps, summary;
  std::vector<std::string> notices;
  {
    py::gil_scoped_release unlocked;
    const std::shared_ptr<const Plant> held = plant_of(*c, farms, RatingSet::kA, q_limits);
    const Plant& plant = *held;
    const PowerCurve curve = curve_text ? power_curve_of(*curve_text) : default_power_curve();
    const WindSeries series = wind_series_of(wind, static_cast<int>(plant.farms.size()));
    WindYear year(plant, options);
    steps.columns = series_columns(plant.farms.size());
    steps.rows.reserve(series.steps());
    const SeriesRun run =
        run_series(year, curve, series, options, [&steps](TableRow&& row) { steps.rows.push_back(std::move(row)); }, {});
    summary = series_summary_table(run.summary);
    notices = series_notices(run.summary, plant, curve);
  }
  return py::make_tuple(std::move(steps), std::move(summary), std::move(notices));
}

// windflow-series --weibull K,C: summary.csv of the expected year, and the
// hints and warnings the program writes after it.
std::pair<Table, std::vector<std::string>> weibull_year(const CaseHandle& c, const std::vector<FarmHandle>& farms, double k, double scale,
                   const py::object& curve_columns, double v_min, double v_max, bool q_limits, bool always_connected) {
  SeriesOptions options;
  options.band = band_of(v_min, v_max);
  options.q_limits = q_limits;
  options.always_connected = always_connected;
  // As --weibull takes them: both above 0.
  for (const auto& [what, v] : {std::pair{"the shape K", k}, std::pair{"the scale C", scale}})
    if (!(v > 0.0) || !std::isfinite(v))
      throw InputFailure("weibull", -1, std::string("takes the shape K and the scale C in m/s, both above 0: ") + what +
                                            " is " + shortest(v));
  const WeibullWind wind{k, scale};
  std::optional<ArrayText> curve_text;
  if (!curve_columns.is_none())
    curve_text = array_text("power_curve", py::list(py::make_tuple("speed_m_s", "power_kW")), py::none(),
                            py::list(curve_columns));
  py::gil_scoped_release unlocked;
  const std::shared_ptr<const Plant> held = plant_of(*c, farms, RatingSet::kA, q_limits);
  const Plant& plant = *held;
  const PowerCurve curve = curve_text ? power_curve_of(*curve_text) : default_power_curve();
  WindYear year(plant, options);
  const SeriesSummary summary = expected_year(year, curve, wind, options);
  return {weibull_summary_table(wind, summary), series_notices(summary, plant, curve)};
}

// The options of a hosting map checked as the study checks them, before its
// parts go to a cluster's workers.
void check_hosting_options(double v_min, double v_max, const std::string& rating, const std::string& base_violations,
                           bool q_limits, double v_min_n1, double v_max_n1, const std::string& rating_n1) {
  hosting_options_of(v_min, v_max, base_violations, q_limits, 1);
  rating_of(rating, "rating");
  emergency_limits_of(v_min_n1, v_max_n1, rating_n1);
}

}  // namespace

void bind_studies(py::module_& m) {
  m.def("_check_hosting_options", &check_hosting_options, py::arg("v_min"), py::arg("v_max"), py::arg("rating"),
        py::arg("base_violations"), py::arg("q_limits"), py::arg("v_min_n1"), py::arg("v_max_n1"),
        py::arg("rating_n1"));
  m.def("_flow", &flow, py::arg("case"), py::arg("farms"), py::arg("speed"), py::arg("q_limits"), py::arg("rating"),
        py::arg("contingencies").none(true), py::arg("v_min_n1"), py::arg("v_max_n1"), py::arg("rating_n1"),
        py::arg("jobs"));
  m.def("_hosting_buses", &hosting_buses, py::arg("case"), py::arg("farms"), py::arg("buses"));
  m.def("_hosting", &hosting, py::arg("case"), py::arg("farms"), py::arg("buses"), py::arg("v_min"),
        py::arg("v_max"), py::arg("rating"), py::arg("base_violations"), py::arg("q_limits"), py::arg("jobs"));
  m.def("_hosting_n1", &hosting_n1, py::arg("case"), py::arg("farms"), py::arg("buses"), py::arg("contingencies"),
        py::arg("first"), py::arg("count"), py::arg("v_min"), py::arg("v_max"), py::arg("rating"),
        py::arg("base_violations"), py::arg("q_limits"), py::arg("v_min_n1"), py::arg("v_max_n1"),
        py::arg("rating_n1"), py::arg("jobs"), py::arg("intact").none(true) = py::none());
  py::class_<IntactMap, std::shared_ptr<IntactMap>>(m, "_IntactMap",
                                                    "The intact part of an N-1 hosting map (the package's own).");
  m.def("_hosting_n1_intact", &hosting_n1_intact, py::arg("case"), py::arg("farms"), py::arg("buses"),
        py::arg("v_min"), py::arg("v_max"), py::arg("rating"), py::arg("base_violations"), py::arg("q_limits"),
        py::arg("v_min_n1"), py::arg("v_max_n1"), py::arg("rating_n1"));
  m.def("_limit", &limit, py::arg("case"), py::arg("farms"), py::arg("v_min"), py::arg("v_max"), py::arg("rating"),
        py::arg("base_violations"), py::arg("q_limits"), py::arg("jobs"), py::arg("contingencies").none(true),
        py::arg("v_min_n1"), py::arg("v_max_n1"), py::arg("rating_n1"));
  m.def("_series", &series, py::arg("case"), py::arg("farms"), py::arg("wind_names"), py::arg("wind_times"),
        py::arg("wind_columns"), py::arg("power_curve"), py::arg("v_min"), py::arg("v_max"), py::arg("step_hours"),
        py::arg("q_limits"), py::arg("always_connected"));
  m.def("_weibull_year", &weibull_year, py::arg("case"), py::arg("farms"), py::arg("k"), py::arg("c"),
        py::arg("power_curve"), py::arg("v_min"), py::arg("v_max"), py::arg("q_limits"), py::arg("always_connected"));
}

}  // namespace windflow::python
