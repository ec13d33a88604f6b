// The study programs' input: the two files read as windflow reads them.
#pragma once


#include "input/network_file.h"
#include "input/records.h"

namespace windflow {

struct StudyInput {
  WindFarm farm;
  Network as_written;  // without the farm file's factor on the wind bus's shunts
};

// Reads windfarm.txt and windsystem.txt of the working directory.  Bad input
// throws InputError (its message GBK), more than 20 buses TooManyBuses.
StudyInput read_study_input();

// The same for a program's main: bad input is told on standard error (in
// UTF-8) and the exit status returned (2, or 1 for more than 20 buses); 0
// when the input was read.
int load_study_input(StudyInput& input);

}  // namespace windflow
