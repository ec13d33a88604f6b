// An independent check of a conversion: the nodal admittance matrix of the
// case, built here from the MATPOWER branch model in complex arithmetic,
// against the one windflow builds from the converted network file.
#pragma once

#include "import/convert.h"
#include "import/power_case.h"

namespace windflow::testing {

// Every entry of the two matrices, bus by bus through the map, agrees to
// 1e-12 of the largest entry (gtest failures otherwise).
void expect_same_admittance(const PowerCase& c, const ConvertedCase& converted);

}  // namespace windflow::testing
