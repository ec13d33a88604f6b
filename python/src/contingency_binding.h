// The outages of an N-1 study as the module holds them: a list of the
// plant's contingencies, read as windflow-flow and windflow-limit read
// --contingencies (every branch, a file, or rows given in Python written as
// such a file's text), bound as _windflow.Contingencies, which pickles (a
// Dask cluster's workers receive it once) and whose parts are the tasks'.
#pragma once

#include <vector>

#include <pybind11/pybind11.h>

#include "study/contingency.h"

namespace windflow::python {

struct ContingencyList {
  std::vector<Contingency> list;
};

void bind_contingencies(pybind11::module_& m);

}  // namespace windflow::python
