/*
 * Writes Python columns or rows as CSV text in memory, so that the readers of wind series and
 * power curves can parse them like a file. array_text and rows_text also record, for each line of
 * that text, the row it came from. When a reader rejects a line, rethrow_at_row uses that record
 * to report the caller's row instead.
 */
#include "wind_binding.h"

#include <cstring>
#include <sstream>

#include <pybind11/numpy.h>

#include "errors.h"
#include "model/error.h"
#include "platform/number_text.h"

namespace py = pybind11;

namespace windflow::python {
namespace {

// A field in double quotes, its quotes doubled: the reader takes it as it is,
// commas, blanks and line ends included.
std::string quoted(const std::string& text) {
  // For example, a"b becomes "a""b".
  std::string field = "\"";
  for (char c : text) field += c == '"' ? std::string("\"\"") : std::string(1, c);
  return field + "\"";
}

long long line_ends(const std::string& text) {
  long long n = 0;
  for (char c : text) n += c == '\n' ? 1 : 0;
  return n;
}

// Each column's fields: figures by shortest() (read back as the same double,
// as the files' figures are), texts quoted.
std::vector<std::string> fields_of(const py::handle& column) {
  std::vector<std::string> fields;
  if (py::isinstance<py::array>(column)) {
    // forcecast turns integer arrays into doubles, and c_style makes the values contiguous, which
    // the fixed step between figures in the loop relies on. An array that cannot be converted
    // gives an empty object, refused by the next test.
    const auto figures = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(column);
    if (!figures || figures.ndim() != 1) throw std::invalid_argument("a column of figures must be one-dimensional");
    // An array a Dask worker unpickled may lie at any byte: each figure copied out.
    const char* bytes = static_cast<const char*>(figures.request().ptr);
    fields.reserve(static_cast<std::size_t>(figures.size()));
    for (py::ssize_t k = 0; k < figures.size(); ++k) {
      double v = 0.0;
      std::memcpy(&v, bytes + k * static_cast<py::ssize_t>(sizeof v), sizeof v);
      fields.push_back(shortest(v));
    }
  } else {
    for (const py::handle text : py::reinterpret_borrow<py::sequence>(column)) fields.push_back(quoted(py::str(text)));
  }
  return fields;
}

}  // namespace

ArrayText array_text(const std::string& source, const py::list& names, const py::object& labels,
                     const py::list& columns) {
  std::vector<std::vector<std::string>> fields;
  // Labels, where given, become the first field of each row, so names must then start with their
  // heading.
  if (!labels.is_none()) fields.push_back(fields_of(labels));
  for (const py::handle& column : columns) fields.push_back(fields_of(column));
  ArrayText array{source, {}, {}};
  std::string header;
  for (std::size_t c = 0; c < names.size(); ++c) header += (c ? "," : "") + quoted(py::str(names[c]));
  array.text = header + "\n";
  array.row_of_line.assign(static_cast<std::size_t>(line_ends(header) + 1), -1);
  const std::size_t rows = fields.empty() ? 0 : fields.front().size();
  for (std::size_t r = 0; r < rows; ++r) {
    std::string line;
    for (std::size_t c = 0; c < fields.size(); ++c) {
      if (fields[c].size() != rows) throw std::invalid_argument("the columns of " + source + " differ in length");
      line += (c ? "," : "") + fields[c][r];
    }
    array.text += line + "\n";
    // resize keeps the earlier entries and gives r only to the lines just added.
    array.row_of_line.resize(array.row_of_line.size() + static_cast<std::size_t>(line_ends(line) + 1),
                             static_cast<long long>(r));
  }
  return array;
}

// Call it only from a catch block: the bare throw passes on the exception being handled when it is
// not bad input, has no place, or names another source.
void rethrow_at_row(const Error& error, const ArrayText& array) {
  std::string file, message;
  long long line = -1;
  if (error.kind() != ErrorKind::kBadInput || !split_place(error.what(), file, line, message) ||
      file != array.source)
    throw;
  // Lines count from 1 and the vector from 0. A header line, or a line outside the text, gives -1,
  // meaning no row.
  const long long row =
      line >= 1 && static_cast<std::size_t>(line) <= array.row_of_line.size() ? array.row_of_line[line - 1] : -1;
  throw InputFailure(array.source, row, message);
}

// Unlike array_text, it quotes every field and lets rows differ in length, leaving that to the
// reader.
ArrayText rows_text(const std::string& source, const std::vector<std::string>& header,
                    const std::vector<std::vector<std::string>>& rows) {
  ArrayText array{source, {}, {}};
  // A row of no fields is one empty field: a blank line would be skipped.
  auto line_of = [](const std::vector<std::string>& fields) {
    if (fields.empty()) return quoted("");
    std::string line;
    for (std::size_t c = 0; c < fields.size(); ++c) line += (c ? "," : "") + quoted(fields[c]);
    return line;
  };
  const std::string head = line_of(header);
  array.text = head + "\n";
  array.row_of_line.assign(static_cast<std::size_t>(line_ends(head) + 1), -1);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::string line = line_of(rows[r]);
    array.text += line + "\n";
    array.row_of_line.resize(array.row_of_line.size() + static_cast<std::size_t>(line_ends(line) + 1),
                             static_cast<long long>(r));
  }
  return array;
}

WindSeries wind_series_of(const ArrayText& wind, int farms) {
  std::istringstream in(wind.text);
  try {
    return read_wind_series(in, wind.source, farms);
  } catch (const Error& error) {
    // Both ways out of rethrow_at_row throw, so no value needs returning after it.
    rethrow_at_row(error, wind);
  }
}

PowerCurve power_curve_of(const ArrayText& curve) {
  std::istringstream in(curve.text);
  try {
    return read_power_curve(in, curve.source);
  } catch (const Error& error) {
    rethrow_at_row(error, curve);
  }
}

}  // namespace windflow::python
