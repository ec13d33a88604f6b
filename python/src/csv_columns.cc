/*
 * Parses CSV text into whole columns without the interpreter's lock, then builds the numpy arrays
 * and lists with it held. split cuts one line per call and moves a shared position on; the header,
 * read first, fixes the width that each later row must match. Once all rows are in, type tries a
 * column as integers, then as figures, and otherwise leaves it as text.
 */
#include "csv_columns.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include <pybind11/numpy.h>

namespace py = pybind11;

namespace windflow::python {
namespace {

struct Column {
  std::string name;
  std::vector<std::string> fields;
  enum { kInteger, kNumber, kText } kind = kInteger;
  std::vector<long long> integers;
  std::vector<double> numbers;
};

// The fields of one line: commas apart, a field in double quotes with its
// quotes doubled inside (platform/csv.h writes them so).
void split(const std::string& text, std::size_t& at, std::vector<std::string>& fields) {
  fields.clear();
  std::string field;
  bool quoted = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (quoted) {
      // Two quotes inside a quoted field stand for one, and the second is skipped: "a ""b""" reads
      // as a "b". Commas and line breaks between quotes are kept as data.
      if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
        field += '"';
        ++at;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(std::move(field));
      field.clear();
    } else if (c == '\n') {
      ++at;
      break;
    } else {
      field += c;
    }
  }
  fields.push_back(std::move(field));
}

bool whole(const std::string& s, long long& value) {
  const char* end = s.data() + s.size();
  const auto read = std::from_chars(s.data(), end, value);
  // The whole field must be used up: 2.5 stops at the point, and a number too large for long long
  // fails, so either sends its column on to figures.
  return !s.empty() && read.ec == std::errc() && read.ptr == end;
}

bool figure(const std::string& s, double& value) {
  if (s.empty()) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  const char* end = s.data() + s.size();
  const auto read = std::from_chars(s.data(), end, value);
  return read.ec == std::errc() && read.ptr == end;
}

void type(Column& column) {
  if (column.name != "name") {
    column.integers.resize(column.fields.size());
    std::size_t k = 0;
    while (k < column.fields.size() && whole(column.fields[k], column.integers[k])) ++k;
    if (k == column.fields.size()) return;
    column.kind = Column::kNumber;
    column.numbers.resize(column.fields.size());
    // Starts again at the first field, since those that passed as integers are not in numbers yet:
    // 1, 2, 2.5 becomes 1.0, 2.0, 2.5.
    k = 0;
    while (k < column.fields.size() && figure(column.fields[k], column.numbers[k])) ++k;
    if (k == column.fields.size()) return;
  }
  column.kind = Column::kText;
}

}  // namespace

py::list csv_columns(const std::string& text) {
  std::vector<Column> columns;
  {
    py::gil_scoped_release unlocked;
    std::size_t at = 0;
    std::vector<std::string> fields;
    split(text, at, fields);
    columns.resize(fields.size());
    for (std::size_t c = 0; c < fields.size(); ++c) columns[c].name = std::move(fields[c]);
    // A final line break leaves the position at the end of the text, so it adds no empty row.
    while (at < text.size()) {
      split(text, at, fields);
      // The exception ends the scope of the release, so the lock is held again when it reaches
      // Python.
      if (fields.size() != columns.size()) throw std::runtime_error("a CSV row of another width than its header");
      for (std::size_t c = 0; c < columns.size(); ++c) columns[c].fields.push_back(std::move(fields[c]));
    }
    for (Column& column : columns) type(column);
  }
  py::list result;
  for (const Column& column : columns) {
    py::object values;
    if (column.kind == Column::kInteger) {
      py::array_t<long long> a(static_cast<py::ssize_t>(column.integers.size()));
      std::copy(column.integers.begin(), column.integers.end(), a.mutable_data());
      values = a;
    } else if (column.kind == Column::kNumber) {
      py::array_t<double> a(static_cast<py::ssize_t>(column.numbers.size()));
      std::copy(column.numbers.begin(), column.numbers.end(), a.mutable_data());
      values = a;
    } else {
      py::list texts;
      for (const std::string& s : column.fields) texts.append(py::str(s));
      values = texts;
    }
    result.append(py::make_tuple(column.name, values));
  }
  return result;
}

void bind_csv_columns(py::module_& m) {
  m.def("_csv_columns", &csv_columns, py::arg("text"));
}

}  // namespace windflow::python
