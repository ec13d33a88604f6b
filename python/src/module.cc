// windflow._windflow: the engine's readers and studies for the package
// windflow (python/windflow), the functions the programs call.  Every solve
// runs with the interpreter's lock released.
#include <pybind11/pybind11.h>

#include "case_binding.h"
#include "contingency_binding.h"
#include "errors.h"
#include "farm_binding.h"
#include "notice_binding.h"
#include "study_binding.h"
#include "table_binding.h"

PYBIND11_MODULE(_windflow, m) {
  m.doc() = "The engine of the package windflow: use the package, not this module.";
  windflow::python::bind_errors(m);
  windflow::python::bind_case(m);
  windflow::python::bind_farm(m);
  windflow::python::bind_table(m);
  windflow::python::bind_contingencies(m);
  windflow::python::bind_studies(m);
  windflow::python::bind_notices(m);
  // help() and repr() name the package, where the user finds them.
  for (const char* name : {"Case", "Farm", "read_case", "read_farm"}) m.attr(name).attr("__module__") = "windflow";
}
