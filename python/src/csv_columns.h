// A CSV file the programs write, its text read back into typed columns for a
// DataFrame: the file's columns in their order, each all integers (int64),
// all figures (float64, an empty field NaN; the text read back exactly), or
// texts (a name always).  The parsing runs with the interpreter's lock
// released.
#pragma once

#include <string>

#include <pybind11/pybind11.h>

namespace windflow::python {

// [(name, numpy array or list of str)], in the file's order.
pybind11::list csv_columns(const std::string& text);

void bind_csv_columns(pybind11::module_& m);

}  // namespace windflow::python
