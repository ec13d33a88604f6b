// wf.Farm: a wind farm of N identical induction generators at one bus, read
// from windfarm.txt or given by its parameters.  Never changed once made.
#pragma once

#include <memory>
#include <string>

#include <pybind11/pybind11.h>

#include "model/farm.h"

namespace windflow::python {

struct FarmData {
  WindFarm farm;       // the machines' impedances per unit of the whole farm
  std::string source;  // its file, for messages; "wf.Farm" for one of keywords
};

using FarmHandle = std::shared_ptr<FarmData>;

void bind_farm(pybind11::module_& m);

}  // namespace windflow::python
