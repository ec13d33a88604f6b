// wf.Case: a network as the programs read it, from a published case (a file
// or MATPOWER's arrays) or windflow's own folder.  Never changed once made,
// so threads share it for reading.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "import/case_model.h"
#include "import/power_case.h"
#include "model/network.h"

namespace windflow::python {

struct CaseData {
  Network net;         // as written: no farm's factor on its shunts
  std::string source;  // the file, windsystem.txt's path, or "ppc"
  std::string format;  // "MATPOWER", "IEEE CDF", "PSS/E RAW v33", ..., "windsystem.txt"
  bool from_case = false;
  std::optional<PowerCase> power_case;  // a published case's, as its reader gave it
  std::vector<std::string> notes;       // what the reader assumed, one line each
  // Every generator in service, as the case model adds them up at their
  // buses (a generator's outage takes one of a bus's away); windflow's own
  // folder one for each generating bus.
  std::vector<ModelGenerator> generators;
};

using CaseHandle = std::shared_ptr<CaseData>;

void bind_case(pybind11::module_& m);

}  // namespace windflow::python
