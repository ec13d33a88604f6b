// The study programs' input: the two files read as windflow reads them.
#pragma once

#include "model/farm.h"
#include "model/network.h"

namespace windflow {

struct StudyInput {
  WindFarm farm;
  Network as_written;  // without the farm file's factor on the wind bus's shunts
};

// Reads windfarm.txt and windsystem.txt of the working directory.  Throws
// the bad-input Error (its message GBK), or kTooManyBuses beyond 20 buses.
StudyInput read_study_input();

}  // namespace windflow
