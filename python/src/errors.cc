/*
 * Carries a failure from C++ to Python in two stages. While a call unwinds, rethrow_at_file may
 * swap an engine error that names its file but no line for an InputFailure. Once the exception
 * reaches pybind11, the translator picks a factory of windflow.errors by the C++ type, or by the
 * kind of an engine error, and sets what it returns as the current Python exception. Engine errors
 * carry their place inside the message text, so split_place has to recover it.
 */
#include "errors.h"

#include <cctype>
#include <cmath>
#include <exception>

#include "platform/text.h"

namespace py = pybind11;

namespace windflow::python {

InputFailure::InputFailure(std::string file_, long long line_, std::string message_)
    : std::runtime_error(file_ + (line_ >= 0 ? ":" + std::to_string(line_) : std::string()) + ": " + message_),
      file(std::move(file_)),
      line(line_),
      message(std::move(message_)) {}

NoOperatingPointFailure::NoOperatingPointFailure(const std::string& source, const std::string& reason_,
                                                 double lambda_max_)
    : std::runtime_error(source + ": " + reason_), reason(reason_), lambda_max(lambda_max_) {}

bool split_place(const std::string& text, std::string& file, long long& line, std::string& message) {
  // The first ":digits: " of the text ends the place; a path may hold colons.
  for (std::size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':', colon + 1)) {
    std::size_t end = colon + 1;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    // The length counts the colon, so at most 17 digits pass and stoll cannot overflow. In
    // "C:/a.txt:7: bad" the first colon has no digits after it and is skipped; the second gives
    // "C:/a.txt", 7 and "bad".
    if (end > colon + 1 && end + 1 < text.size() && text[end] == ':' && text[end + 1] == ' ' && end - colon < 19) {
      file = text.substr(0, colon);
      line = std::stoll(text.substr(colon + 1, end - colon - 1));
      message = text.substr(end + 2);
      return true;
    }
  }
  return false;
}

void rethrow_at_file(const Error& error, const std::string& path) {
  const std::string text = error.what();
  std::string file, message;
  long long line = -1;
  if (error.kind() == ErrorKind::kBadInput && error.encoding() == TextEncoding::kUtf8 &&
      !split_place(text, file, line, message) && text.compare(0, path.size() + 2, path + ": ") == 0)
    throw InputFailure(path, -1, text.substr(path.size() + 2));
  // Rethrows the exception being handled, so this function must be called from inside a catch
  // block.
  throw;
}

namespace {

// Raises errors.<factory>(...) as the current Python exception.
void raise(const char* factory, const py::tuple& args) {
  const py::object error = py::module_::import("windflow.errors").attr(factory)(*args);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
}

py::object line_or_none(long long line) { return line >= 0 ? py::object(py::int_(line)) : py::object(py::none()); }

void raise_engine_error(const Error& error) {
  // pybind11 decodes a std::string as UTF-8 when it makes a Python str, so GBK text is converted
  // first.
  const std::string text = error.encoding() == TextEncoding::kGbk ? utf8_from_gbk(error.what()) : error.what();
  switch (error.kind()) {
    case ErrorKind::kBadInput:
    case ErrorKind::kTooManyBuses:
    case ErrorKind::kUsage: {
      std::string file, message;
      long long line = -1;
      if (split_place(text, file, line, message))
        raise("_input_error", py::make_tuple(text, file, line_or_none(line), message));
      else
        raise("_input_error", py::make_tuple(text, py::none(), py::none(), text));
      return;
    }
    case ErrorKind::kCannotWrite:
      raise("_write_error", py::make_tuple(text));
      return;
    case ErrorKind::kNoSolution:
      raise("_no_operating_point", py::make_tuple(text, py::none(), py::none()));
      return;
    case ErrorKind::kNoResources:
      break;
  }
  PyErr_SetString(PyExc_RuntimeError, text.c_str());
}

}  // namespace

void bind_errors(py::module_& m) {
  (void)m;
  // An exception that matches no handler here leaves the lambda, and pybind11 offers it to the
  // next translator.
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const InputFailure& failure) {
      raise("_input_error", py::make_tuple(std::string(failure.what()), failure.file, line_or_none(failure.line),
                                           failure.message));
    } catch (const NoOperatingPointFailure& failure) {
      raise("_no_operating_point",
            py::make_tuple(std::string(failure.what()), failure.reason,
                           std::isnan(failure.lambda_max) ? py::object(py::none()) : py::float_(failure.lambda_max)));
    } catch (const Error& error) {
      raise_engine_error(error);
    }
  });
}

}  // namespace windflow::python
