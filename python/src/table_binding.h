// A study's table (platform/table.h), the one the program writes its CSV file
// of, as Python sees it: a DataFrame's columns made of its typed cells, with
// nothing formatted or parsed, or a summary's dict.  Bound as
// _windflow.Table, which pickles (a Dask task's result) and joins in order.
//
// A column's type comes from its cells: all integers, int64; integers and
// figures (an empty cell NaN), float64, each figure the double the study
// computed (the file prints it to its digits), a zero without a sign as in
// the files; any text, an object array of Python values (str, int, float,
// None for an empty cell), as pandas makes of a list.
#pragma once

#include <pybind11/pybind11.h>

#include "platform/table.h"

namespace windflow::python {

// [(name, numpy array)], in the table's order of columns.  The cells
// are typed with the interpreter's lock released.
pybind11::list frame_columns(const Table& table);

// A quantity,value table's rows: [(quantity, value)] in its order.
pybind11::list summary_rows(const Table& table);

void bind_table(pybind11::module_& m);

}  // namespace windflow::python
