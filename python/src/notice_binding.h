// What the programs write on standard error beside a study's results: the
// case's notes, the hints of unlikely input and the warnings of generators
// left beyond their reactive limits, each the line the program writes, for
// the package to raise as warnings (windflow/errors.py) once the study has
// given the interpreter's lock back.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

namespace windflow::python {

// The lines `write` writes to a stream, each without its end of line.
std::vector<std::string> lines_written(const std::function<void(std::ostream&)>& write);

void bind_notices(pybind11::module_& m);

}  // namespace windflow::python
