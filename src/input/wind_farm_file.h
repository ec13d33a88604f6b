// windfarm.txt: ten pairs of a label word and a value, recognised by position.
#pragma once

#include <istream>
#include <string>

#include "input/records.h"

namespace windflow {

// Reads the parameters and converts X1, R2, X2 and Xm from ohms of one machine
// to per unit of the whole farm.  Throws InputError on bad input.
WindFarm read_wind_farm(std::istream& in, const std::string& source);

// The same, from windfarm.txt in the working directory.
WindFarm read_wind_farm();

// The same farm with N machines instead of farm.N: the per-unit impedances of
// the equivalent machine scale with 1/N.
WindFarm with_machines(const WindFarm& farm, int N);

}  // namespace windflow
