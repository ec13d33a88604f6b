// A wind series and a power curve given as columns of arrays (the package
// lays a DataFrame or a numpy array out so: windflow/studies.py), read by the
// readers of their files, with their checks and their messages: each row of
// the arrays is a line of the text the reader reads, so that a message names
// the array, the row (counted from 0, as numpy counts) and the column.
#pragma once

#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "model/error.h"
#include "study/power_curve.h"
#include "study/wind_file.h"

namespace windflow::python {

// The columns as a CSV file's text: a header of their names, then a line per
// row, each column's field a figure (written to read back as the same
// double) or a text as given.  `labels` (a list of str, or None) is a first
// column of texts, the times of a wind series.
struct ArrayText {
  std::string source;  // the array's name in messages
  std::string text;
  std::vector<long long> row_of_line;  // by line of the text, from 1; -1 the header
};

// Needs the interpreter's lock (it reads the arrays).
ArrayText array_text(const std::string& source, const pybind11::list& names, const pybind11::object& labels,
                     const pybind11::list& columns);

// Rows of fields (texts) under a header, as a CSV file's text: each field
// quoted, so that the reader takes it as given.
ArrayText rows_text(const std::string& source, const std::vector<std::string>& header,
                    const std::vector<std::vector<std::string>>& rows);

// A reader's bad-input Error at a line of the array's text as the
// InputFailure at its row (-1 the header); any other Error as it is.
[[noreturn]] void rethrow_at_row(const Error& error, const ArrayText& array);

// The readers of the files on that text; their errors as InputFailure at the
// array's row.  Neither needs the lock.
WindSeries wind_series_of(const ArrayText& wind, int farms);
PowerCurve power_curve_of(const ArrayText& curve);

}  // namespace windflow::python
