// PSS/E RAW files, versions 32 to 35: the records a bus-branch power
// flow needs, converted to the case model on the file's own base (loads at
// the bus voltage of the file, shunts at their present setting, transformers
// to per-unit ratios and impedances, three windings to a star of three
// branches); records the model cannot represent are refused at their line.
#pragma once

#include <string>

#include "import/power_case.h"

namespace windflow {

// The first line (after any @! header lines) holds IC, SBASE and REV.
bool looks_like_raw(const std::string& text);
PowerCase read_raw_case(const std::string& text, const std::string& path);

}  // namespace windflow
