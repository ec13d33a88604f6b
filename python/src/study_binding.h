// The studies of the companion programs on a wf.Case and its wf.Farms: each
// makes the programs' Plant and calls the study function the program calls,
// the interpreter's lock released, and returns what the program writes.
#pragma once

#include <pybind11/pybind11.h>

namespace windflow::python {

void bind_studies(pybind11::module_& m);

}  // namespace windflow::python
