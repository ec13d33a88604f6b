#include "contingency_binding.h"

#include <optional>
#include <sstream>
#include <string>

#include <pybind11/stl.h>

#include "errors.h"
#include "state_bytes.h"
#include "study_inputs.h"
#include "wind_binding.h"

namespace py = pybind11;

namespace windflow::python {
namespace {

const char* const kRowsSource = "contingencies";
const char* const kListState = "windflow.Contingencies 1";

// The plant's contingencies: every branch where neither a file nor rows are
// given; else those of the file, or of the rows (each a list of its fields'
// texts) written as the file's text under its header, so that the file's
// reader judges them and its message names the row.
ContingencyList contingencies_of(const CaseHandle& c, const std::vector<FarmHandle>& farms,
                                 const std::optional<std::string>& path,
                                 const std::optional<std::vector<std::vector<std::string>>>& rows) {
  py::gil_scoped_release unlocked;
  const std::shared_ptr<const Plant> held = plant_of(*c, farms);
  const Plant& plant = *held;
  if (path) {
    try {
      return {read_contingencies(*path, plant)};
    } catch (const Error& error) {
      rethrow_at_file(error, *path);
    }
  }
  if (!rows) return {every_branch(plant)};
  const ArrayText text = rows_text(kRowsSource, {"kind", "from", "to", "circuit"}, *rows);
  std::istringstream in(text.text);
  try {
    return {read_contingencies(in, kRowsSource, plant)};
  } catch (const Error& error) {
    rethrow_at_row(error, text);
  }
}

py::bytes list_state(const ContingencyList& c) {
  StateWriter out(kListState);
  out.records(c.list);
  return py::bytes(out.bytes());
}

ContingencyList list_of_state(const py::bytes& state) {
  const std::string bytes = state;
  StateReader in(bytes, kListState);
  ContingencyList c{in.records<Contingency>()};
  in.finish();
  return c;
}

}  // namespace

void bind_contingencies(py::module_& m) {
  py::class_<ContingencyList>(m, "Contingencies", "The single outages of an N-1 study, in their order.")
      .def("__len__", [](const ContingencyList& c) { return c.list.size(); })
      .def_property_readonly(
          "names",
          [](const ContingencyList& c) {
            std::vector<std::string> names;
            for (const Contingency& x : c.list) names.push_back(contingency_name(x));
            return names;
          },
          "Each as the files name it: \"branch 25-27 (1)\", \"gen 22 (1)\".")
      .def(py::pickle([](const ContingencyList& c) { return list_state(c); },
                      [](const py::bytes& state) { return list_of_state(state); }));
  m.def("_contingencies", &contingencies_of, py::arg("case"), py::arg("farms"), py::arg("path"), py::arg("rows"));
}

}  // namespace windflow::python
