// The files windflow-import writes, read back by windflow's own readers
// before any is committed: what they would refuse is refused here, at the
// case's line, and nothing is written.
#pragma once

#include <string>

#include "import/convert.h"

namespace windflow {

// `farm_text` is the windfarm.txt to be written, `farm_source` the name its
// messages give.  The network is read without the 20-bus limit of windflow
// (the other programs take any size).  Throws the bad-input Error with the
// reader's message, whose text is GBK as the readers' messages are.
void read_back(const ConvertedCase& converted, const std::string& case_path, const std::string& farm_text,
               const std::string& farm_source);

}  // namespace windflow
