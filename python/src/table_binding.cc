#include "table_binding.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "state_bytes.h"

namespace py = pybind11;

namespace windflow::python {
namespace {

const Cell kEmpty;

const Cell& cell_at(const TableRow& row, std::size_t column) { return column < row.size() ? row[column] : kEmpty; }

// A zero without its sign, as the files write it (platform/number_text.h):
// -0 is the same number, and a frame that shows "-0.0" looks wrong.
double unsigned_zero(double value) { return value == 0.0 ? 0.0 : value; }

// A column typed from its cells; text columns stay cells until the lock is
// held again (their values are Python objects).
struct TypedColumn {
  enum Kind { kIntegers, kNumbers, kValues } kind = kIntegers;
  std::vector<long long> integers;
  std::vector<double> numbers;
};

// The table's columns typed in two passes over its rows, each row's cells
// read one after the other as they lie in memory (a pass per column would
// visit every row once per column: a flow of 10,000 buses is some 7 MB of
// cells, beyond the caches).
std::vector<TypedColumn> typed_columns(const Table& table) {
  const std::size_t width = table.columns.size();
  std::vector<unsigned> seen(width, 0);  // a bit for each kind of cell in the column
  for (const TableRow& row : table.rows)
    for (std::size_t c = 0; c < width; ++c) seen[c] |= 1u << static_cast<unsigned>(cell_at(row, c).kind());
  auto has = [](unsigned kinds, Cell::Kind kind) { return (kinds & (1u << static_cast<unsigned>(kind))) != 0; };
  std::vector<TypedColumn> columns(width);
  for (std::size_t c = 0; c < width; ++c) {
    if (has(seen[c], Cell::Kind::kText)) {
      columns[c].kind = TypedColumn::kValues;
    } else if (has(seen[c], Cell::Kind::kEmpty) || has(seen[c], Cell::Kind::kNumber)) {
      columns[c].kind = TypedColumn::kNumbers;
      columns[c].numbers.resize(table.rows.size());
    } else {
      columns[c].integers.resize(table.rows.size());
    }
  }
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const TableRow& row = table.rows[r];
    for (std::size_t c = 0; c < width; ++c) {
      const Cell& cell = cell_at(row, c);
      TypedColumn& column = columns[c];
      if (column.kind == TypedColumn::kIntegers) {
        column.integers[r] = cell.integer();
      } else if (column.kind == TypedColumn::kNumbers) {
        column.numbers[r] = cell.kind() == Cell::Kind::kNumber    ? unsigned_zero(cell.number())
                            : cell.kind() == Cell::Kind::kInteger ? static_cast<double>(cell.integer())
                                                                  : std::numeric_limits<double>::quiet_NaN();
      }
    }
  }
  return columns;
}

// The vector's values as a numpy array that owns them, not a copy.
template <typename T>
py::array_t<T> array_of(std::vector<T>&& values) {
  auto* owned = new std::vector<T>(std::move(values));
  const py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return py::array_t<T>(static_cast<py::ssize_t>(owned->size()), owned->data(), owner);
}

// An empty field is None whether the study left the cell empty or gave it
// an empty text (a row's binding element where none binds, a note where the
// outage cut nothing off): the file writes both alike.
py::object value_of(const Cell& cell) {
  switch (cell.kind()) {
    case Cell::Kind::kInteger: return py::int_(cell.integer());
    case Cell::Kind::kNumber: return py::float_(unsigned_zero(cell.number()));
    case Cell::Kind::kText:
      if (cell.text().empty()) break;
      return py::str(cell.text());
    case Cell::Kind::kEmpty: break;
  }
  return py::none();
}

// A column with text as a numpy array of Python values (what pandas makes of
// a list).  A text that repeats the one of a recent row (a bus's type, names
// left empty) is the same str object, not a new one for each row.
py::array values_array(const Table& table, std::size_t c) {
  py::array values(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(table.rows.size())});
  auto* slots = static_cast<PyObject**>(values.mutable_data());  // zeroed: each set once below
  constexpr std::size_t kRecent = 8;
  std::pair<const std::string*, py::object> recent[kRecent];
  std::size_t next = 0;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const Cell& cell = cell_at(table.rows[r], c);
    py::object value;
    if (cell.kind() == Cell::Kind::kText) {
      for (const auto& [text, object] : recent)
        if (text && *text == cell.text()) {
          value = object;
          break;
        }
      if (!value) {
        value = value_of(cell);
        recent[next++ % kRecent] = {&cell.text(), value};
      }
    } else {
      value = value_of(cell);
    }
    slots[r] = value.release().ptr();
  }
  return values;
}

// pickle: the columns, then every cell with its kind and its form.
const char* const kTableState = "windflow.Table 1";

py::bytes table_state(const Table& table) {
  StateWriter out(kTableState);
  out.texts(table.columns);
  out.value<std::uint64_t>(table.rows.size());
  for (const TableRow& row : table.rows) {
    out.value<std::uint64_t>(row.size());
    for (const Cell& cell : row) {
      out.value(cell.kind());
      if (cell.kind() == Cell::Kind::kInteger) out.value(cell.integer());
      if (cell.kind() == Cell::Kind::kNumber) {
        out.value(cell.number());
        out.value(cell.digits());
        out.value(cell.in_decimals());
      }
      if (cell.kind() == Cell::Kind::kText) out.value(cell.text());
    }
  }
  return py::bytes(out.bytes());
}

Table table_of_state(const py::bytes& state) {
  const std::string bytes = state;
  StateReader in(bytes, kTableState);
  Table table;
  table.columns = in.texts();
  const auto rows = in.value<std::uint64_t>();
  if (rows > bytes.size()) throw std::invalid_argument("not the state of a windflow object of this build");
  table.rows.resize(rows);
  for (TableRow& row : table.rows) {
    const auto cells = in.value<std::uint64_t>();
    if (cells > bytes.size()) throw std::invalid_argument("not the state of a windflow object of this build");
    for (std::uint64_t k = 0; k < cells; ++k) {
      switch (in.value<Cell::Kind>()) {
        case Cell::Kind::kInteger: row.push_back(Cell::integer(in.value<long long>())); break;
        case Cell::Kind::kNumber: {
          const double value = in.value<double>();
          const int digits = in.value<int>();
          row.push_back(in.value<bool>() ? Cell::fixed(value, digits) : Cell::number(value, digits));
          break;
        }
        case Cell::Kind::kText: row.push_back(Cell::text(in.text())); break;
        case Cell::Kind::kEmpty: row.emplace_back(); break;
        default: throw std::invalid_argument("not the state of a windflow object of this build");
      }
    }
  }
  in.finish();
  return table;
}

// The tables' rows one after the other: the parts of a study split into
// tasks, put together in their order.
Table joined(const std::vector<const Table*>& parts) {
  if (parts.empty()) throw std::invalid_argument("no tables to join");
  Table table{parts.front()->columns, {}};
  for (const Table* part : parts) {
    if (part->columns != table.columns) throw std::invalid_argument("tables of other columns cannot be joined");
    table.rows.insert(table.rows.end(), part->rows.begin(), part->rows.end());
  }
  return table;
}

// Row r of the table that choice[r] names, of tables of the same columns and
// rows: of a study's parts over the same buses, the one that decides each.
Table picked(const std::vector<const Table*>& parts, const std::vector<std::size_t>& choice) {
  if (parts.empty()) throw std::invalid_argument("no tables to pick from");
  Table table{parts.front()->columns, {}};
  for (const Table* part : parts)
    if (part->columns != table.columns || part->rows.size() != choice.size())
      throw std::invalid_argument("tables of other columns or rows cannot be picked from");
  for (std::size_t r = 0; r < choice.size(); ++r) table.rows.push_back(parts.at(choice[r])->rows[r]);
  return table;
}

}  // namespace

py::list frame_columns(const Table& table) {
  std::vector<TypedColumn> columns;
  {
    py::gil_scoped_release unlocked;
    columns = typed_columns(table);
  }
  py::list result;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    py::object values;
    if (columns[c].kind == TypedColumn::kIntegers) {
      values = array_of(std::move(columns[c].integers));
    } else if (columns[c].kind == TypedColumn::kNumbers) {
      values = array_of(std::move(columns[c].numbers));
    } else {
      values = values_array(table, c);
    }
    result.append(py::make_tuple(table.columns[c], values));
  }
  return result;
}

py::list summary_rows(const Table& table) {
  py::list result;
  for (const TableRow& row : table.rows) result.append(py::make_tuple(value_of(cell_at(row, 0)), value_of(cell_at(row, 1))));
  return result;
}

void bind_table(py::module_& m) {
  py::class_<Table>(m, "Table", R"(A file of a study as its typed cells (the package's own: use wf's studies).)")
      .def_property_readonly("columns", [](const Table& t) { return t.columns; })
      .def("__len__", [](const Table& t) { return t.rows.size(); })
      .def("frame_columns", &frame_columns)
      .def("summary_rows", &summary_rows)
      .def(py::pickle([](const Table& t) { return table_state(t); },
                      [](const py::bytes& state) { return table_of_state(state); }));
  m.def("_join_tables", [](const std::vector<const Table*>& parts) { return joined(parts); }, py::arg("tables"));
  m.def("_pick_rows", &picked, py::arg("tables"), py::arg("choice"));
}

}  // namespace windflow::python
