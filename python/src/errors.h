// The engine's errors as the package's exceptions (windflow/errors.py):
// bad input is wf.InputError, no operating point wf.NoOperatingPoint, a file
// that cannot be written wf.WriteError.  The binding throws these C++ types;
// the translator registered by bind_errors makes each its Python exception.
#pragma once

#include <stdexcept>
#include <string>

#include <pybind11/pybind11.h>

#include "model/error.h"

namespace windflow::python {

// Bad input at a place: a file and its line, or an array and its row (line
// -1: the place has no line, such as the keywords of wf.Farm).
struct InputFailure : std::runtime_error {
  InputFailure(std::string file, long long line, std::string message);
  std::string file;
  long long line;
  std::string message;  // what is wrong, after the place
};

// A study without an operating point: how far the farms' power could rise
// (lambda_max, the fraction of their power; NaN where the study does not say)
// and why not, in the programs' words.
struct NoOperatingPointFailure : std::runtime_error {
  NoOperatingPointFailure(const std::string& source, const std::string& reason, double lambda_max);
  std::string reason;
  double lambda_max;
};

// The place of a message "file:line: text": false where it names none.
bool split_place(const std::string& text, std::string& file, long long& line, std::string& message);

// A bad-input Error of the reader of `path` that names the file without a
// line ("path: cannot open the file ...") as the InputFailure at the file;
// any other Error as it is.
[[noreturn]] void rethrow_at_file(const Error& error, const std::string& path);

void bind_errors(pybind11::module_& m);

}  // namespace windflow::python
