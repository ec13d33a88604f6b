/*
 * Turns a case file, windflow's own folder or a dict of MATPOWER arrays into a shared CaseData,
 * and binds that to Python with its ways back out: arrays, pickled bytes and properties. The
 * arrays are dressed up as the fields of a case file with invented line numbers and put through
 * the row reader and the case model; an error's line is then translated back to its array and row.
 * Both ways in take what they need from Python objects first and release the interpreter's lock
 * before the reading and checking. A published case also keeps its PowerCase records, which to_ppc
 * needs; a folder's case has none.
 */
#include "case_binding.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "errors.h"
#include "import/case_model.h"
#include "import/matpower_columns.h"
#include "import/matpower_rows.h"
#include "state_bytes.h"
#include "study/plant_input.h"

namespace py = pybind11;

namespace windflow::python {
namespace {

using namespace matpower;

// ---------------------------------------------------------------------------
// MATPOWER's arrays, the loadcase form (a dict of baseMVA, bus, gen, branch),
// go through the reader of case files as the fields a file assigns.  Every
// row gets a line of its own, counted over the three arrays, so that a
// message of the reader or of the network's checks names its array and row.

struct PpcArray {
  const char* key;       // "bus"
  std::size_t columns;   // the fewest a power flow reads
  long long first_line;  // of its row 0
  // Set by matrix_of together with first_line. Zero rows make an empty range of lines, so
  // rethrow_at_row never matches such an array.
  std::size_t rows = 0;
};

// Handed to the reader as the file name and tested again in rethrow_at_row, which translates only
// errors placed in this source. Both must be the same text, or invented line numbers would reach
// the caller.
const char* const kPpcSource = "ppc";

// The numbers of ppc[key] as a matrix of rows, or InputError naming the array.
Value matrix_of(const py::handle& ppc, PpcArray& array, long long first_line) {
  const std::string name = std::string("ppc['") + array.key + "']";
  // Having __getitem__ is enough here, so a mapping that is no dict can give the arrays;
  // case_of_ppc looks for bus_name and version in a real dict only.
  if (!py::isinstance<py::dict>(ppc) && !py::hasattr(ppc, "__getitem__"))
    throw InputFailure(kPpcSource, -1, "the case must be a dict of baseMVA, bus, gen and branch");
  py::object given;
  try {
    given = ppc[py::str(array.key)];
  } catch (const py::error_already_set&) {
    throw InputFailure(kPpcSource, -1, std::string("the case gives no ") + array.key);
  }
  using Numbers = py::array_t<double, py::array::c_style | py::array::forcecast>;
  Numbers numbers;
  try {
    numbers = Numbers::ensure(py::module_::import("numpy").attr("asarray")(given, "float64"));
  } catch (const py::error_already_set&) {
    throw InputFailure(name, -1, "not an array of numbers");
  }
  // Conversion fails in two ways: asarray raises, which the catch above handles, while ensure
  // clears the Python error and returns an empty handle, which has to be tested before its shape
  // is asked for.
  if (!numbers) throw InputFailure(name, -1, "not an array of numbers");
  // The width is checked only where there are rows, so a 0 by 0 array passes as an empty matrix. A
  // one-dimensional array is refused even when empty.
  if (numbers.ndim() != 2 || (numbers.shape(0) > 0 && static_cast<std::size_t>(numbers.shape(1)) < array.columns)) {
    std::string shape = "(";
    for (py::ssize_t k = 0; k < numbers.ndim(); ++k) shape += (k ? ", " : "") + std::to_string(numbers.shape(k));
    // Python's own spelling of a shape: five numbers in one dimension give (5,), three rows of two
    // give (3, 2).
    shape += numbers.ndim() == 1 ? ",)" : ")";
    throw InputFailure(name, -1, "not an array of rows of at least " + std::to_string(array.columns) +
                                     " columns (MATPOWER's): its shape is " + shape);
  }
  Value v;
  v.kind = Value::kMatrix;
  v.line = first_line;
  array.first_line = first_line;
  array.rows = static_cast<std::size_t>(numbers.shape(0));
  v.columns = numbers.ndim() == 2 ? static_cast<std::size_t>(numbers.shape(1)) : 0;
  // Copied as bytes: an array unpickled (on a Dask worker) may lie at any byte.
  v.values.resize(static_cast<std::size_t>(numbers.size()));
  // One block copy is enough because c_style gives contiguous memory, row after row, whatever
  // layout the caller's array had. The test keeps memcpy away from an empty vector, whose data may
  // be null.
  if (!v.values.empty()) std::memcpy(v.values.data(), numbers.request().ptr, v.values.size() * sizeof(double));
  // With first_line 2 and three rows the lines are 2, 3 and 4, and the next array starts at 5.
  for (std::size_t r = 0; r < array.rows; ++r) v.row_lines.push_back(first_line + static_cast<long long>(r));
  return v;
}

// "ppc:17: ..." as the array and row that line 17 stands for, MATPOWER's
// field names as the dict's keys.
[[noreturn]] void rethrow_at_row(const Error& error, const std::vector<PpcArray>& arrays) {
  std::string file, message;
  long long line = -1;
  // The bare throw passes on the error being handled with its type intact, so this function may
  // only be called from inside a catch block.
  if (error.kind() != ErrorKind::kBadInput || !split_place(error.what(), file, line, message) || file != kPpcSource)
    throw;
  // bus_name has to come before bus: mpc.bus is the start of mpc.bus_name, and replacing it first
  // would leave ppc['bus']_name. The replacement does not contain the text searched for, so
  // looking again from the same position comes to an end.
  for (const char* key : {"bus_name", "baseMVA", "bus", "gen", "branch", "version"}) {
    const std::string field = std::string("mpc.") + key;
    for (std::size_t at = message.find(field); at != std::string::npos; at = message.find(field, at))
      message.replace(at, field.size(), std::string("ppc['") + key + "']");
  }
  for (const PpcArray& array : arrays)
    if (line >= array.first_line && line < array.first_line + static_cast<long long>(array.rows))
      throw InputFailure(std::string("ppc['") + array.key + "']", line - array.first_line, message);
  throw InputFailure(kPpcSource, -1, message);
}

// Fills the field table while the interpreter's lock is held, since each lookup and conversion
// touches Python objects. The fields own copies of the numbers, so the caller's arrays may change
// once the lock is released.
CaseHandle case_of_ppc(const py::object& ppc) {
  std::map<std::string, Value> fields;
  std::vector<PpcArray> arrays = {{"bus", kBusColumns, 0}, {"gen", kGenColumns, 0}, {"branch", kBranchColumns, 0}};
  // Line 1 is the case itself (a field it lacks); its rows follow.
  long long line = 2;
  for (PpcArray& array : arrays) {
    fields[std::string("mpc.") + array.key] = matrix_of(ppc, array, line);
    line += static_cast<long long>(array.rows);
  }
  Value base;
  base.line = 1;
  try {
    // A missing key raises inside the same try as a failed conversion, so both end in the message
    // below. The conversion is that of Python's float, which takes the text "100" as 100.
    base.number = py::cast<double>(py::float_(ppc[py::str("baseMVA")]));
  } catch (const py::error_already_set&) {
    throw InputFailure("ppc['baseMVA']", -1, "not a number");
  }
  fields["mpc.baseMVA"] = base;
  if (py::isinstance<py::dict>(ppc) && ppc.contains("bus_name")) {
    Value names;
    names.kind = Value::kCells;
    names.line = 1;
    for (const py::handle& name : ppc[py::str("bus_name")]) names.cells.push_back(py::str(name));
    fields["mpc.bus_name"] = names;
  }
  if (py::isinstance<py::dict>(ppc) && ppc.contains("version")) {
    Value version;
    version.kind = Value::kString;
    // Through str, the number 2 and the text "2" give the same version.
    version.text = py::str(ppc[py::str("version")]);
    version.line = 1;
    fields["mpc.version"] = version;
  }
  auto data = std::make_shared<CaseData>();
  // From here to the return no Python object may be touched. The lock is taken back when this
  // object is destroyed, also when an exception leaves the function, so pybind11 translates the
  // error with the lock held.
  py::gil_scoped_release unlocked;
  try {
    // As the reader of a file takes a whole workspace's matrices.
    PowerCase c;
    ModelRows rows(c, kPpcSource);
    rows.take_all(fields);
    finish_case(c, fields, {}, rows, kPpcSource);
    // Has to be built before c is moved into power_case below, since it is made from those
    // records.
    CaseModel model = case_model(c);
    data->net = std::move(model.net);
    data->notes = std::move(model.notes);
    data->power_case = std::move(c);
  } catch (const Error& error) {
    rethrow_at_row(error, arrays);
  }
  data->source = kPpcSource;
  data->format = "MATPOWER";
  data->from_case = true;
  return data;
}

// The case's arrays in MATPOWER's columns: the columns windflow reads as
// read, the others MATPOWER's usual values (area and zone 1, the voltage band
// 0.9 to 1.1, the machine base the case's, angle limits of +-360 degrees, the
// cost and reserve columns 0).
py::dict ppc_of_case(const CaseData& data) {
  if (!data.power_case)
    throw py::value_error(data.source +
                          " is windflow's own format, which holds the network in per unit without the case's "
                          "records: a case of MATPOWER's arrays comes only from a published case");
  const PowerCase& c = *data.power_case;
  // numpy leaves the memory of such an array uninitialised, so the loops below have to write every
  // cell.
  auto matrix = [](std::size_t rows, std::size_t columns) {
    return py::array_t<double>({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(columns)});
  };
  // The column constants count from 1, so the last one doubles as the number of columns: VMIN is
  // 13, and the row's values go to columns 0 to 12.
  py::array_t<double> bus = matrix(c.buses.size(), VMIN);
  auto b = bus.mutable_unchecked<2>();
  for (std::size_t k = 0; k < c.buses.size(); ++k) {
    const CaseBus& x = c.buses[k];
    // The records hold shunts in per unit on the case's base, while MATPOWER's columns are MW and
    // MVAr at a voltage of 1 per unit: a Gs of 0.05 with baseMVA 100 is written as 5.
    const double row[VMIN] = {static_cast<double>(x.number), static_cast<double>(x.type), x.Pd, x.Qd, x.Gs * c.baseMVA,
                              x.Bs * c.baseMVA, 1.0, x.Vm, x.Va_deg, x.base_kV, 1.0, 1.1, 0.9};
    for (int col = 0; col < VMIN; ++col) b(static_cast<py::ssize_t>(k), col) = row[col];
  }
  py::array_t<double> gen = matrix(c.generators.size(), APF);
  auto g = gen.mutable_unchecked<2>();
  for (std::size_t k = 0; k < c.generators.size(); ++k) {
    const CaseGenerator& x = c.generators[k];
    // Clears all 21 columns first: the row below fills only the first 10, and the other 11 would
    // keep whatever the memory held.
    for (int col = 0; col < APF; ++col) g(static_cast<py::ssize_t>(k), col) = 0.0;
    const double row[PMIN] = {static_cast<double>(x.bus), x.Pg, x.Qg, x.Qmax, x.Qmin, x.Vg, c.baseMVA,
                              x.in_service ? 1.0 : 0.0, x.Pmax, x.Pmin};
    for (int col = 0; col < PMIN; ++col) g(static_cast<py::ssize_t>(k), col) = row[col];
  }
  py::array_t<double> branch = matrix(c.branches.size(), ANGMAX);
  auto br = branch.mutable_unchecked<2>();
  for (std::size_t k = 0; k < c.branches.size(); ++k) {
    const CaseBranch& x = c.branches[k];
    const double row[ANGMAX] = {static_cast<double>(x.from), static_cast<double>(x.to), x.r, x.x, x.b, x.rate_MVA, x.rate_B_MVA,
                                x.rate_C_MVA, x.tap, x.shift_deg, x.in_service ? 1.0 : 0.0, -360.0, 360.0};
    for (int col = 0; col < ANGMAX; ++col) br(static_cast<py::ssize_t>(k), col) = row[col];
  }
  py::dict ppc;
  ppc["version"] = "2";
  ppc["baseMVA"] = c.baseMVA;
  ppc["bus"] = bus;
  ppc["gen"] = gen;
  ppc["branch"] = branch;
  // The key is left out altogether where the case has no names, which from_ppc allows for. The
  // names follow the order of the bus rows.
  if (c.has_names) {
    py::list names;
    for (const CaseBus& x : c.buses) names.append(x.name);
    ppc["bus_name"] = names;
  }
  return ppc;
}

// os.fspath takes a str or a path object such as pathlib.Path and raises TypeError for a number or
// None. It runs Python code, so read_case has to call this before it releases the lock.
std::string path_text(const py::object& path) {
  return py::str(py::module_::import("os").attr("fspath")(path));
}

// Chooses the reader by the path alone: a directory, or a file named exactly windsystem.txt, goes
// to read_plant, and any other path to the reader of published cases. The folder branch leaves
// from_case false and power_case empty, which is why ppc_of_case refuses its result.
CaseHandle read_case(const py::object& path_object) {
  const std::string path = path_text(path_object);
  auto data = std::make_shared<CaseData>();
  py::gil_scoped_release unlocked;
  const std::filesystem::path fs_path(path);
  std::error_code ignored;
  // The overload with an error code does not throw: a path that is missing or cannot be examined
  // just counts as no folder.
  const bool folder = std::filesystem::is_directory(fs_path, ignored);
  if (folder || fs_path.filename() == "windsystem.txt") {
    // The folder's windsystem.txt, checked against its windfarm.txt as the
    // programs read them.
    PlantSources sources;
    // A bare windsystem.txt has no parent path, so its folder is the current one;
    // grid/windsystem.txt gives grid.
    sources.dir = folder ? path : (fs_path.has_parent_path() ? fs_path.parent_path().string() : ".");
    Plant plant;
    try {
      plant = read_plant(sources);
    } catch (const Error& error) {
      rethrow_at_file(error, path);
    }
    data->net = std::move(plant.as_written);
    data->notes = std::move(plant.notes);
    data->source = plant.network_source;
    data->format = "windsystem.txt";
    return data;
  }
  // As read_plant reads the case of --case.
  PowerCase c;
  try {
    c = read_power_case_file(path);
    CaseModel model = case_model(c);
    data->net = std::move(model.net);
    data->notes = std::move(model.notes);
  } catch (const Error& error) {
    rethrow_at_file(error, path);
  }
  data->source = path;
  // Read before c is moved from, two lines down.
  data->format = c.format;
  data->from_case = true;
  data->power_case = std::move(c);
  return data;
}

// ---------------------------------------------------------------------------
// pickle: every field, the numbers as they are.

const char* const kCaseState = "windflow.Case 1";

// The order of these calls is the format, and read_network must take the same fields in the same
// order. __eq__ compares these bytes too, so a field added here also becomes part of what makes
// two cases equal.
void write_network(StateWriter& out, const Network& net) {
  out.records(net.buses);
  out.records(net.branches);
  out.records(net.shunts);
  out.texts(net.names);
  out.value(net.farm_replaces_bus_injection);
}

Network read_network(StateReader& in) {
  Network net;
  net.buses = in.records<Bus>();
  net.branches = in.records<Branch>();
  net.shunts = in.records<Shunt>();
  net.names = in.texts();
  net.farm_replaces_bus_injection = in.value<bool>();
  return net;
}

// Must change together with case_of_state, which reads in this same order. The published records
// go along so that to_ppc still works on a case sent to another process.
py::bytes case_state(const CaseData& data) {
  StateWriter out(kCaseState);
  write_network(out, data.net);
  out.value(data.source);
  out.value(data.format);
  out.value(data.from_case);
  out.texts(data.notes);
  out.value(data.power_case.has_value());
  if (data.power_case) {
    const PowerCase& c = *data.power_case;
    out.value(c.path);
    out.value(c.format);
    out.value(c.baseMVA);
    out.value(c.has_names);
    out.records(c.buses);
    out.records(c.generators);
    out.records(c.branches);
    out.texts(c.notes);
  }
  return py::bytes(out.bytes());
}

CaseHandle case_of_state(const py::bytes& state) {
  const std::string bytes = state;
  StateReader in(bytes, kCaseState);
  auto data = std::make_shared<CaseData>();
  data->net = read_network(in);
  data->source = in.text();
  data->format = in.text();
  data->from_case = in.value<bool>();
  data->notes = in.texts();
  // The flag says whether records follow at all; without them power_case stays empty, as it was in
  // the case that was pickled.
  if (in.value<bool>()) {
    PowerCase c;
    c.path = in.text();
    c.format = in.text();
    c.baseMVA = in.value<double>();
    c.has_names = in.value<bool>();
    c.buses = in.records<CaseBus>();
    c.generators = in.records<CaseGenerator>();
    c.branches = in.records<CaseBranch>();
    c.notes = in.texts();
    data->power_case = std::move(c);
  }
  in.finish();
  return data;
}

}  // namespace

void bind_case(py::module_& m) {
  // With a shared pointer as the holder, Python objects and C++ code share one CaseData, which
  // lives as long as either holds it.
  py::class_<CaseData, CaseHandle>(m, "Case", R"(A network as the programs read it.

Made by wf.read_case (a MATPOWER, IEEE CDF or PSS/E RAW file, or windflow's
own folder) or wf.Case.from_ppc (MATPOWER's arrays).  A case is never changed
once made: threads and processes share it for reading, and it pickles whole
(a Dask cluster's workers receive it once).  What is in service, in the case's
own order and numbering, per unit on 100 MVA, as windflow-flow --case solves it.)")
      .def_static("from_ppc", &case_of_ppc, py::arg("ppc"),
                  R"(The case of MATPOWER's arrays, the loadcase form.

ppc is a dict (a PYPOWER case, or MATPOWER's mpc as scipy.io.loadmat gives
it) of baseMVA (MVA), bus, gen and branch, arrays of numbers in MATPOWER's
columns (at least BUS_I..VMIN, GEN_BUS..PMIN and F_BUS..BR_STATUS), and
bus_name and version where given.  They are read by the reader of case files,
as a file's matrices, so that the case is the one read_case gives of the same
file.  Raises wf.InputError for what the programs refuse in a file, its file
the array ("ppc['gen']") and its line the row (from 0): an array that is not
one of numbers or has too few columns, NaN in a column a flow reads, a bus
number that is not in the case.)")
      .def("to_ppc", &ppc_of_case,
           R"(The case as MATPOWER's arrays, a dict of version, baseMVA, bus (13 columns),
gen (21) and branch (13) as float numpy arrays, and bus_name where the case
names its buses.  Every element as read, out of service ones included; the
columns windflow does not read hold MATPOWER's usual values (area and zone
1, VMAX 1.1, VMIN 0.9, MBASE baseMVA, ANGMIN -360,
ANGMAX 360, the cost and reserve columns 0).  Case.from_ppc of the dict
gives the same network.  Raises ValueError for a case of windflow's own
folder, which holds no case records.)")
      .def_property_readonly("source", [](const CaseData& d) { return d.source; },
                             "The file it was read from (windsystem.txt's path for a folder), or \"ppc\".")
      .def_property_readonly("format", [](const CaseData& d) { return d.format; },
                             "\"MATPOWER\", \"IEEE CDF\", \"PSS/E RAW v33\" (32 to 35) or \"windsystem.txt\".")
      .def_property_readonly("notes", [](const CaseData& d) { return d.notes; },
                             "What the reader assumed of the file, one line each (a list of str).")
      .def_property_readonly(
          "bus_numbers",
          [](const CaseData& d) {
            // A new array on each access, so writing to it does not reach the shared case.
            py::array_t<long long> numbers(static_cast<py::ssize_t>(d.net.buses.size()));
            auto n = numbers.mutable_unchecked<1>();
            for (std::size_t k = 0; k < d.net.buses.size(); ++k) n(static_cast<py::ssize_t>(k)) = d.net.buses[k].number;
            return numbers;
          },
          "The numbers of the buses in service, in the case's order (a numpy array of int64).")
      .def_property_readonly(
          "bus_names", [](const CaseData& d) { return d.net.names; },
          "The buses' names in the case's order where it gives them, else an empty list.")
      .def(
          "__eq__",
          [](const CaseData& a, const CaseData& b) {
            // power_case stays out of the comparison as well, so a case made from arrays can equal
            // one read from a file.
            StateWriter x(kCaseState), y(kCaseState);
            write_network(x, a.net);
            write_network(y, b.net);
            return x.bytes() == y.bytes();
          },
          py::is_operator(),
          "Two cases are equal where their networks are, bit for bit: what the studies solve (the source and the "
          "notes aside).")
      .def("__len__", [](const CaseData& d) { return d.net.buses.size(); }, "The number of buses in service.")
      .def("__repr__",
           [](const CaseData& d) {
             // The counts are the network's, which holds what is in service; to_ppc may give more
             // rows.
             return "<windflow.Case " + d.source + ": " + d.format + ", " + std::to_string(d.net.buses.size()) +
                    " buses, " + std::to_string(d.net.branches.size()) + " branches>";
           })
      .def(py::pickle([](const CaseData& d) { return case_state(d); },
                      [](const py::bytes& state) { return case_of_state(state); }));

  m.def("read_case", &read_case, py::arg("path"),
        R"(Reads a case as the programs' --case reads it, or windflow's own folder.

path is a MATPOWER case file (version 2), an IEEE Common Data Format file or
a PSS/E RAW file (revisions 32 to 35), told apart by their content; or a
folder of windsystem.txt and windfarm.txt (or windsystem.txt's own path),
read as windflow-flow DIR reads them: the farm file checks the network's wind
bus.  Raises wf.InputError with the programs' message ("file:line: message")
for a file they refuse.)");
}

}  // namespace windflow::python
