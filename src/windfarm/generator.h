// The farm as one equivalent induction machine: the magnetising reactance Xm
// across the terminals, in parallel with R2/s in series with X1 + X2 (the
// stator resistance is neglected).
#pragma once

#include "input/records.h"

namespace windflow {

// Active and reactive power delivered into the wind bus at terminal voltage Vw
// and slip s (negative while generating).  Qe is never positive: the machine
// always draws reactive power.
void generator_power(double Vw, double s, const WindFarm& farm, double& Pe, double& Qe);

}  // namespace windflow
