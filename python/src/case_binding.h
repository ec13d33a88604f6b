// wf.Case: a network as the programs read it, from a published case (a file
// or MATPOWER's arrays) or windflow's own folder.  Never changed once made,
// so threads share it for reading.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "farm_binding.h"
#include "import/case_model.h"
#include "import/power_case.h"
#include "model/network.h"
#include "study/plant_input.h"

namespace windflow::python {

// The plant of a case's last study, kept for the next one of the same farms
// (the same objects), rating and limits: making it copies the network twice
// (as written and with the farms' shunts) and places the farms on it.
// Threads share the case, so it is held under a lock and handed out shared.
struct PlantCache {
  std::mutex guard;
  std::vector<FarmHandle> farms;
  RatingSet rating = RatingSet::kA;
  bool q_limits = false;
  std::shared_ptr<const Plant> plant;
};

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
  mutable PlantCache last_plant;  // not part of the case: made of it
};

using CaseHandle = std::shared_ptr<CaseData>;

void bind_case(pybind11::module_& m);

}  // namespace windflow::python
