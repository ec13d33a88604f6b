#include "notice_binding.h"

#include <set>
#include <sstream>

#include <pybind11/stl.h>

#include "case_binding.h"
#include "farm_binding.h"
#include "platform/number_text.h"
#include "study/hosting.h"
#include "study/hosting_n1.h"
#include "study/weibull.h"
#include "study_inputs.h"

namespace py = pybind11;

namespace windflow::python {

std::vector<std::string> lines_written(const std::function<void(std::ostream&)>& write) {
  std::ostringstream out;
  write(out);
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

namespace {

// What the programs write once the plant is read, before they solve: the
// case's notes and the hints of the farms' values, of the plant a study of
// the same case, farms and options makes (and finds made, the case's last).
std::vector<std::string> notes(const CaseHandle& c, const std::vector<FarmHandle>& farms, const std::string& rating,
                               bool q_limits) {
  const RatingSet rated = rating_of(rating, "rating");
  py::gil_scoped_release unlocked;
  const std::shared_ptr<const Plant> plant = plant_of(*c, farms, rated, q_limits);
  return lines_written([&](std::ostream& out) { write_notes(out, *plant); });
}

// windflow-series' hint of an unlikely Weibull wind, as --weibull K,C would
// give it; empty where the wind is likely.
std::string weibull_hint_of(double k, double c) {
  return weibull_hint(shortest(k) + "," + shortest(c), WeibullWind{k, c});
}

// The warnings of a hosting map's buses (indices) beyond their reactive
// limits, at its buses' N_host and at the N_host of outages that bind, as
// windflow-limit --buses writes them (without the farm's own bus's P_max,
// which the map does not study).
std::vector<std::string> hosting_warnings(const CaseHandle& c, const std::vector<int>& beyond,
                                          const std::vector<int>& beyond_n1) {
  std::vector<std::string> lines;
  const std::set<int> buses(beyond.begin(), beyond.end());
  const std::set<int> buses_n1(beyond_n1.begin(), beyond_n1.end());
  for (const std::string& warning : {hosting_q_limits_warning(c->net, buses, HostingFigures::kMap),
                                     n1_q_limits_warning(c->net, {buses_n1.begin(), buses_n1.end()})})
    if (!warning.empty()) lines.push_back(warning);
  return lines;
}

}  // namespace

void bind_notices(py::module_& m) {
  m.def("_notes", &notes, py::arg("case"), py::arg("farms"), py::arg("rating"), py::arg("q_limits"));
  m.def("_weibull_hint", &weibull_hint_of, py::arg("k"), py::arg("c"));
  m.def("_hosting_warnings", &hosting_warnings, py::arg("case"), py::arg("beyond"), py::arg("beyond_n1"));
}

}  // namespace windflow::python
