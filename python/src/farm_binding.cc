/*
 * Makes the Python class Farm and the function read_farm, two ways into one reader,
 * read_wind_farm. Keywords are first written out as the text of a file, while a path is resolved
 * and read directly, so both pass the same checks. Either way the result is a shared FarmData
 * holding per-unit values and the name of its source. The properties of X1, R2, X2 and Xm turn
 * those values back into ohms on each access, and pickling stores the per-unit values themselves.
 */
#include "farm_binding.h"

#include <filesystem>
#include <sstream>

#include "errors.h"
#include "input/wind_farm_file.h"
#include "model/units.h"
#include "platform/number_text.h"
#include "state_bytes.h"

namespace py = pybind11;

namespace windflow::python {
namespace {

const char* const kKeywordSource = "wf.Farm";

// The keywords as windfarm.txt's ten lines, read by its reader: the same
// checks and the same conversion to per unit as a file gets.
FarmHandle farm_of_keywords(int N, int bus, double VN, double R1, double X1, double R2, double X2, double Xm,
                            double spare, double shunt_scale) {
  std::ostringstream text;
  // The doubles go through shortest because a stream's default of six significant digits would
  // alter them: 0.1234567 would be written as 0.123457.
  text << "N " << N << "\nbus " << bus << "\nspare " << shortest(spare) << "\nshunt_scale " << shortest(shunt_scale)
       << "\nVN " << shortest(VN) << "\nR1 " << shortest(R1) << "\nX1 " << shortest(X1) << "\nR2 " << shortest(R2) << "\nX2 "
       << shortest(X2) << "\nXm " << shortest(Xm) << "\n";
  std::istringstream in(text.str());
  auto data = std::make_shared<FarmData>();
  try {
    data->farm = read_wind_farm(in, kKeywordSource, Language::kEnglish);
  } catch (const Error& error) {
    // The lines are the keywords', which the message names: the place is the call.
    std::string file, message;
    long long line = -1;
    // The reader's line number counts lines of the text built above, which the caller never saw. A
    // message such as "wf.Farm:3: text" therefore becomes "wf.Farm: text", with no line. An error
    // without a place goes on unchanged.
    if (split_place(error.what(), file, line, message)) throw InputFailure(kKeywordSource, -1, message);
    throw;
  }
  // Its values have no lines to name in a message or a hint.
  data->farm.bus_line = data->farm.VN_line = 0;
  data->source = kKeywordSource;
  return data;
}

FarmHandle read_farm(const py::object& path_object) {
  std::string path = py::str(py::module_::import("os").attr("fspath")(path_object));
  // The path is already a std::string here, so nothing below touches a Python object while the
  // lock is released. If the reader throws, unwinding takes the lock back before the exception is
  // translated into Python.
  py::gil_scoped_release unlocked;
  std::error_code ignored;
  // With an error code the test does not throw: a path that does not exist just counts as no
  // directory and goes to the reader as given.
  if (std::filesystem::is_directory(path, ignored)) path = (std::filesystem::path(path) / "windfarm.txt").string();
  auto data = std::make_shared<FarmData>();
  try {
    data->farm = read_wind_farm(path, Language::kEnglish);
  } catch (const Error& error) {
    // Called inside the handler because it may rethrow the current exception. It gets the resolved
    // path, which for a folder ends in windfarm.txt, since it compares that path with the start of
    // the message.
    rethrow_at_file(error, path);
  }
  data->source = path;
  return data;
}

// Ohms of one machine of the farm's per-unit value: the reader's conversion
// undone (to the rounding of the two operations).
double ohms(const WindFarm& f, double per_unit) { return per_unit * (f.VN * f.VN * f.N) / kBaseMVA; }

// Heads the pickled bytes, and StateReader refuses a state that starts with another text. A single
// record carries no field size of its own, unlike a list of records, so a change to the fields of
// WindFarm calls for a new text here.
const char* const kFarmState = "windflow.Farm 1";

}  // namespace

void bind_farm(py::module_& m) {
  // The holder is a shared_ptr, so C++ code that takes a FarmHandle shares the object with Python
  // instead of copying it. The properties have no setters, which keeps a shared farm constant for
  // Python code.
  py::class_<FarmData, FarmHandle>(m, "Farm", R"(A wind farm: N identical fixed-speed induction generators at one bus.

Farm(N=, bus=, VN=, R1=, X1=, R2=, X2=, Xm=, spare=0, shunt_scale=1.0)
gives windfarm.txt's ten values by name (docs/formats.md): N machines at bus
(in the case's own numbering), their rated voltage VN in kV and the
impedances of one machine in ohms (R1 and X1 the stator's, R2 and X2 the
rotor's, Xm the magnetising reactance), spare unused, shunt_scale the factor
on the susceptance of the shunts at the farm's bus.  They are checked as the
file's reader checks them: wf.InputError names the value refused.
wf.read_farm reads the file.  A farm is never changed once made; it pickles
whole.)")
      .def(py::init(&farm_of_keywords), py::kw_only(), py::arg("N"), py::arg("bus"), py::arg("VN"), py::arg("R1"),
           py::arg("X1"), py::arg("R2"), py::arg("X2"), py::arg("Xm"), py::arg("spare") = 0.0,
           py::arg("shunt_scale") = 1.0)
      .def_property_readonly("N", [](const FarmData& d) { return d.farm.N; }, "The number of machines.")
      .def_property_readonly("bus", [](const FarmData& d) { return d.farm.bus; },
                             "The farm's bus, by its number in the case.")
      .def_property_readonly("VN", [](const FarmData& d) { return d.farm.VN; }, "The rated voltage, kV.")
      .def_property_readonly("spare", [](const FarmData& d) { return d.farm.spare; }, "windfarm.txt's spare value.")
      .def_property_readonly("shunt_scale", [](const FarmData& d) { return d.farm.shunt_scale; },
                             "The factor on the susceptance of the shunts at the farm's bus.")
      .def_property_readonly("R1", [](const FarmData& d) { return d.farm.R1; },
                             "The stator resistance of one machine, ohm (the model neglects it).")
      .def_property_readonly("X1", [](const FarmData& d) { return ohms(d.farm, d.farm.X1); },
                             "The stator leakage reactance of one machine, ohm.")
      .def_property_readonly("R2", [](const FarmData& d) { return ohms(d.farm, d.farm.R2); },
                             "The rotor resistance of one machine, ohm.")
      .def_property_readonly("X2", [](const FarmData& d) { return ohms(d.farm, d.farm.X2); },
                             "The rotor leakage reactance of one machine, ohm.")
      .def_property_readonly("Xm", [](const FarmData& d) { return ohms(d.farm, d.farm.Xm); },
                             "The magnetising reactance of one machine, ohm.")
      .def_property_readonly("source", [](const FarmData& d) { return d.source; },
                             "The file it was read from, or \"wf.Farm\".")
      .def("__repr__",
           [](const FarmData& d) {
             return "<windflow.Farm " + d.source + ": " + std::to_string(d.farm.N) + " machines at bus " +
                    std::to_string(d.farm.bus) + ">";
           })
      .def(py::pickle(
          [](const FarmData& d) {
            // The per-unit values are stored as they are. Rebuilding the farm from its ohms would
            // round them twice more and lose the source.
            StateWriter out(kFarmState);
            out.record(d.farm);
            out.value(d.source);
            return py::bytes(out.bytes());
          },
          [](const py::bytes& state) {
            // StateReader keeps only a reference to this string, so it must be a named local that
            // outlives the reader.
            const std::string bytes = state;
            StateReader in(bytes, kFarmState);
            auto data = std::make_shared<FarmData>();
            // The reads follow the order of the writes above, the record and then the source, as
            // the bytes hold no names to match by.
            data->farm = in.record<WindFarm>();
            data->source = in.text();
            // Refuses bytes left over after the source, a sign that the state has another layout.
            in.finish();
            return data;
          }));

  m.def("read_farm", &read_farm, py::arg("path"),
        R"(Reads a farm from a file in windfarm.txt's format (docs/formats.md), or
from a folder's windfarm.txt, as the programs' --farm reads it: its second
value is the farm's bus, in the case's own numbering.  Raises wf.InputError
with the programs' message for a file they refuse.)");
}

}  // namespace windflow::python
